// A command family as a table of named operations. Each operation answers its call through
// the call's responder, at once or later on the main thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/bridge/dispatch.h"

namespace corvane::shell {

class OperationFamily : public CommandFamily {
 public:
  using Operation = std::function<void(Invoke&)>;

  explicit OperationFamily(std::string name) : name_(std::move(name)) {}

  OperationFamily& on(std::string operation, Operation body);

  bool invoke(Invoke& call, std::string_view operation) override;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::map<std::string, Operation, std::less<>> operations_;
};

// The answer of a granted operation that has no meaning on this system: an error that
// names it, never a silent success.
void answer_unsupported(Invoke& call, std::string_view why);

}  // namespace corvane::shell
