/*
 * A family dispatches by operation name to bodies registered with on(), and turns std::exception
 * throws into rejections.
 */
#include "shell/bridge/operation_family.h"

namespace corvane::shell {

OperationFamily& OperationFamily::on(std::string operation, Operation body) {
  // Registering a name again replaces its body.
  operations_[std::move(operation)] = std::move(body);
  return *this;
}

bool OperationFamily::invoke(Invoke& call, std::string_view operation) {
  auto it = operations_.find(operation);
  if (it == operations_.end()) return false;
  try {
    it->second(call);
  } catch (const std::exception& e) {
    // If the body had already answered, the responder drops this rejection.
    call.responder.reject(call.command + ": " + e.what());
  }
  return true;
}

void answer_unsupported(Invoke& call, std::string_view why) {
  call.responder.reject(call.command + " is not supported on this system: " + std::string(why));
}

}  // namespace corvane::shell
