// shell/bridge: a page's call from the bridge script to its one answer (the bridge key,
// the script and its messages, argument decoding, the grant check and the routing).
//
// Routing of a page's call: nothing from a page that is not ours, family commands behind
// the grant check, every other name to the application's command handler, and the answer
// for a name nobody takes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/bridge/invoke.h"
#include "shell/bridge/own_pages.h"

namespace corvane::shell {

inline constexpr std::string_view kFamilyPrefix = "plugin:";
inline constexpr char kOperationSeparator = '|';

// The commands of one family ("window", "event", ...). Gives false for an operation it
// does not know, leaving the call unanswered; true when it took the call (it may answer
// later, from the main thread).
class CommandFamily {
 public:
  virtual ~CommandFamily() = default;
  virtual bool invoke(Invoke& call, std::string_view operation) = 0;
};

// Refuses a family call with its text, or lets it pass.
using GrantCheck = std::function<Result<void>(const Invoke& call)>;

std::string not_found_text(std::string_view command);

class Dispatcher {
 public:
  Dispatcher(OwnPages own_pages, GrantCheck grant_check, CommandHandler handler)
      : own_pages_(std::move(own_pages)),
        grant_check_(std::move(grant_check)),
        handler_(std::move(handler)) {}

  void add_family(std::string name, std::shared_ptr<CommandFamily> family);

  // Answers every call exactly once. A call from a page that is not ours, whatever its
  // name, is refused with the grant check's text and runs nothing.
  void dispatch(Invoke& call) const;

 private:
  OwnPages own_pages_;
  GrantCheck grant_check_;
  CommandHandler handler_;
  std::map<std::string, std::shared_ptr<CommandFamily>, std::less<>> families_;
};

}  // namespace corvane::shell
