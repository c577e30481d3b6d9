/*
 * Routes each page call. A page outside own_pages is refused first. Names of the form
 * "plugin:FAMILY|OP" pass the optional grant check and go to the registered family. Other names go
 * to the application handler. A call nobody took and nobody answered is rejected as not found.
 */
#include "shell/bridge/dispatch.h"

#include "shell/bridge/grant_check.h"

namespace corvane::shell {

std::string not_found_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not found");
  return text;
}

void Dispatcher::add_family(std::string name, std::shared_ptr<CommandFamily> family) {
  // A second family registered under the same name replaces the first.
  families_[std::move(name)] = std::move(family);
}

void Dispatcher::dispatch(Invoke& call) const {
  std::string_view name = call.command;
  if (!own_pages_.contains(call.page_url)) {
    call.responder.reject(refusal_text(name));
    return;
  }
  // A taker may answer later (a dialog waits for the user); only a call nobody took is
  // answered here.
  bool taken = false;
  if (name.starts_with(kFamilyPrefix)) {
    if (grant_check_) {
      Result<void> granted = grant_check_(call);
      if (!granted) {
        call.responder.reject(granted.error());
        return;
      }
    }
    std::string_view rest = name.substr(kFamilyPrefix.size());
    std::size_t separator = rest.find(kOperationSeparator);
    // A plugin name without '|', or one whose family is not registered, stays untaken and ends as
    // not found.
    if (separator != std::string_view::npos) {
      auto family = families_.find(rest.substr(0, separator));
      if (family != families_.end()) {
        taken = family->second->invoke(call, rest.substr(separator + 1));
      }
    }
  } else if (handler_) {
    taken = handler_(call);
  }
  // The answered() check keeps a call from getting a second answer when a taker answered it but
  // returned false.
  if (!taken && !call.responder.answered()) call.responder.reject(not_found_text(call.command));
}

}  // namespace corvane::shell
