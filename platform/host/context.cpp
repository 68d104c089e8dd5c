// The host context's init and clear, and the one pointer through which the services reach it.
#include "platform/host/context.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host/cx_registry.h"
#include "platform/host/libraries_host.h"
#include "platform/host/process.h"

namespace host {
namespace {

// The current context. It is also the word the break handler reads (SignalBreak): a lock-free
// atomic may be loaded in a signal handler, and the handler then sets a bit in the task's own
// atomic signal word. A context is unbound before it is cleared, and a program has one thread,
// on which the handler runs between two of its steps, so the handler never meets a context
// that is being torn down.
std::atomic<Context*> current{nullptr};
static_assert(std::atomic<Context*>::is_always_lock_free, "the break handler reads this pointer");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the break handler sets this word");

// The folder a program lies in: "." for a bare name, "/" for one in the root.
std::string DirectoryOf(const std::string& path, size_t lastSlash) {
  if (lastSlash == std::string::npos) return ".";
  if (lastSlash == 0) return "/";
  return path.substr(0, lastSlash);
}

}  // namespace

void SetProgramPath(Context& context, const std::string& executablePath) {
  const size_t slash = executablePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  context.program = ProgramIdentity{executablePath, executablePath.substr(nameStart),
                                    DirectoryOf(executablePath, slash)};
}

Context::Context(const std::string& executablePath) {
  SetProgramPath(*this, executablePath);
  brokers.sink.sink = FreeBrokerMessage;
}

Context::~Context() {
  Context* self = this;
  current.compare_exchange_strong(self, nullptr);
  if (machine != nullptr) {
    UnregisterBrokers(*this);
    UnregisterProcess(machine->header(), &desktop);
  }
  CloseLibraries(*this);
  machine.reset();
}

Context& CurrentContext() {
  Context* context = current.load();
  if (context == nullptr) {
    std::fputs("workbench: a system service was called before start-up made its context\n", stderr);
    std::abort();
  }
  return *context;
}

Context* BindContext(Context* context) {
  return current.exchange(context);
}

void SignalBreak() {
  if (Context* context = current.load()) context->task.signals.fetch_or(SIGBREAKF_CTRL_C);
}

}  // namespace host
