/*
 * Sets up a window's page bridge on WebKitGTK. User scripts (the bridge, the drag zone and the
 * plugins') are injected only into documents matching the application's own page patterns. A
 * reply-capable script message handler turns each bridge message into a call. A message must be a
 * string, must decode and must carry the bridge key. A part request is then answered from the
 * shared ReplyParts; anything else becomes an Invoke dispatched to the host. The Invoke's
 * responder sends its answer through those parts. Plugin scripts keep a reference each so
 * reload_scripts can remove them. The bridge and drag-zone scripts are left to the manager and
 * stay for the bridge's life.
 */
#include "shell/gtk/bridge/page_bridge.h"

#include <memory>
#include <vector>

#include "platform/glib_ptr.h"
#include "shell/bridge/bridge_key.h"
#include "shell/bridge/bridge_message.h"
#include "shell/bridge/bridge_script.h"
#include "shell/families/drag_zone_script.h"
#include "shell/gtk/window_host.h"

namespace corvane::shell::gtk {

namespace {

// Only documents of our pages get the scripts: the bridge's key must never reach a page
// from elsewhere, and its calls would be refused anyway.
// Gives the script added, with a reference of the caller's.
WebKitUserScript* add_script(WebKitUserContentManager* manager, const std::string& source,
                             const std::vector<std::string>& own_patterns) {
  // The allow list holds pointers into own_patterns, ending in the null that terminates it for
  // WebKit.
  std::vector<const char*> allow;
  for (const std::string& pattern : own_patterns) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  // Injected at document start into the top frame only, so the scripts run before the page's own.
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(manager, script);
  return script;
}

// Keeps the web view's reply object and script context alive until the one answer.
class BridgeReply {
 public:
  // Takes its own references to the reply and the context, so a call answered after the handler
  // returns can still reply.
  BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(platform::GObjectPtr<JSCContext>::retain(context)) {}
  ~BridgeReply() { webkit_script_message_reply_unref(reply_); }
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;

  void send(const std::string& text) {
    auto value =
        platform::GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  platform::GObjectPtr<JSCContext> context_;
};

}  // namespace

PageBridge::PageBridge(WindowHost& host, WebKitUserContentManager* manager, std::string label)
    : host_(host),
      manager_(platform::GObjectPtr<WebKitUserContentManager>::retain(manager).release()),
      label_(std::move(label)) {
  own_patterns_ = host.own_pages().script_patterns();
  // The manager keeps the scripts added to it, so the returned reference is dropped at once. These
  // scripts are never removed, which keeps the bridge present for every page.
  webkit_user_script_unref(add_script(manager, bridge_script(host.bridge_key()), own_patterns_));
  webkit_user_script_unref(add_script(manager, std::string(drag_zone_script()), own_patterns_));
  add_plugin_scripts();
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, std::string(kBridgeHandlerName).c_str(), nullptr);
  // The signal is detailed with the handler's name, so only messages sent to the bridge handler
  // arrive here.
  std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
}

// The bridge script first: every other script reaches the shell through it.
void PageBridge::add_plugin_scripts() {
  for (const Plugin& plugin : host_.plugins()) {
    if (plugin.page_script.empty()) continue;
    // The reference returned by add_script is kept, so reload_scripts can remove and release
    // exactly these.
    plugin_scripts_.push_back(add_script(manager_, plugin.page_script, own_patterns_));
  }
}

void PageBridge::reload_scripts() {
  // Each script is removed from the manager before its reference is dropped. New pages then start
  // without the old plugin scripts.
  for (WebKitUserScript* script : plugin_scripts_) {
    webkit_user_content_manager_remove_script(manager_, script);
    webkit_user_script_unref(script);
  }
  plugin_scripts_.clear();
  add_plugin_scripts();
}

PageBridge::~PageBridge() {
  for (WebKitUserScript* script : plugin_scripts_) webkit_user_script_unref(script);
  // Disconnecting before the manager's reference is released stops any later message from reaching
  // a destroyed bridge.
  g_signal_handlers_disconnect_by_data(manager_, this);
  g_object_unref(manager_);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  // Shared because the responder below may answer after this handler has returned.
  auto answer = std::make_shared<BridgeReply>(reply, jsc_value_get_context(value));
  // The error text is encoded as a JSON string, with invalid UTF-8 replaced rather than thrown on.
  auto fail = [&](const std::string& text) {
    answer->send(encode_bridge_answer(
        Answer{false, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)}));
  };
  try {
    if (!jsc_value_is_string(value)) {
      fail("bridge message: not a string");
      // TRUE tells WebKit the message is handled; an answer was already sent.
      return TRUE;
    }
    platform::GCharPtr text(jsc_value_to_string(value));
    auto message = decode_bridge_message(text.get());
    if (!message) {
      fail(message.error());
      return TRUE;
    }
    if (!keys_equal(message->key, bridge->host_.bridge_key())) {
      fail("bridge message: wrong key");
      return TRUE;
    }
    // A part request asks for the next piece of an earlier long answer and is served without a new
    // call.
    if (message->part) {
      answer->send(bridge->parts_->next_part(*message->part));
      return TRUE;
    }
    // The page address comes from the web view, never from the message. It is empty when no web
    // view is set or it has no address.
    const char* uri =
        bridge->web_view_ != nullptr ? webkit_web_view_get_uri(bridge->web_view_) : nullptr;
    Invoke call{std::move(message->command),
                std::move(message->body),
                &bridge->host_.shell_app(),
                bridge->label_,
                bridge->label_,
                uri != nullptr ? uri : "",
                Responder([answer, parts = bridge->parts_](Answer a) {
                  answer->send(parts->reply(std::move(a)));
                })};
    bridge->host_.dispatch(call);
  } catch (const std::exception& e) {
    // Nothing may unwind into WebKit; the call still gets its one answer.
    fail(std::string("internal error: ") + e.what());
  }
  return TRUE;
}

}  // namespace corvane::shell::gtk
