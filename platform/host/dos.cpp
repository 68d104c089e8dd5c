// The disk operating system's failure reports on the host: IoErr and Fault read the task's
// last failure (TaskState in context.h), and PutErrStr writes to standard error. Delay is in
// timer.cpp.
#include "platform/dos.h"

#include <cstdio>
#include <string>

#include "platform/host/context.h"
#include "platform/utility.h"

namespace {

const char* GeneralText(int32_t code) {
  switch (code) {
    case 0:
      return "no failure";
    case ERROR_OBJECT_NOT_FOUND:
      return "object not found";
    case ERROR_OBJECT_TOO_LARGE:
      return "object too large";
    case ERROR_OBJECT_WRONG_TYPE:
      return "object of the wrong type";
    case ERROR_READ_PROTECTED:
      return "object cannot be read";
    default:
      return "unknown failure";
  }
}

}  // namespace

int32_t IoErr() {
  return host::CurrentContext().task.failure.code;
}

int32_t Fault(int32_t code, const char* header, char* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return 0;
  const host::TaskFailure& last = host::CurrentContext().task.failure;
  const std::string text = code != 0 && code == last.code ? last.text : GeneralText(code);
  if (header == nullptr) return SNPrintf(buffer, length, "%s", text.c_str());
  return SNPrintf(buffer, length, "%s: %s", header, text.c_str());
}

int32_t PutErrStr(const char* text) {
  if (text == nullptr) return -1;
  return std::fputs(text, stderr) >= 0 ? 0 : -1;
}
