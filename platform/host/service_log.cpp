// The service log a test binds; the programs' own processes never bind one.
#include "platform/host/service_log.h"

namespace host {
namespace {

ServiceLog* boundLog = nullptr;

}  // namespace

ServiceLog* CurrentServiceLog() {
  return boundLog;
}
void BindServiceLog(ServiceLog* log) {
  boundLog = log;
}

}  // namespace host
