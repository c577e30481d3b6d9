// The GTK half of the page bridge: the scripts a window's pages get before their own, and
// the script-message handler that turns one message of a page into one call with exactly
// one answer. The call's window and page address come from the web view, never from the
// message.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/reply_parts.h"

namespace corvane::shell::gtk {

class WindowHost;

class PageBridge {
 public:
  // Adds the scripts to `manager` and listens to its bridge messages; calls are made as
  // from the window `label`, whose page is what `web_view` shows at the time.
  PageBridge(WindowHost& host, WebKitUserContentManager* manager, std::string label);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // The web view whose address the calls carry; null once it is gone.
  void set_web_view(WebKitWebView* web_view) { web_view_ = web_view; }

  // Puts the plugins' scripts in anew, as the host now gives them (a plugin's script
  // changed); the pages that start from now on get them. The bridge's own scripts stay,
  // so no page can start without the bridge.
  void reload_scripts();

  // A new page came: the answers left unread by the one before are dropped. Those of its
  // calls still running are dropped with them once they come, as no page can ask for them.
  void page_replaced() { parts_ = std::make_shared<ReplyParts>(); }

 private:
  void add_plugin_scripts();
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);

  WindowHost& host_;
  WebKitUserContentManager* manager_;  // one reference held
  std::string label_;
  WebKitWebView* web_view_ = nullptr;
  std::vector<std::string> own_patterns_;
  std::vector<WebKitUserScript*> plugin_scripts_;  // one reference each
  // The page's answers waiting in parts; shared with its calls' answers, which may come
  // after the bridge or the page is gone.
  std::shared_ptr<ReplyParts> parts_ = std::make_shared<ReplyParts>();
};

}  // namespace corvane::shell::gtk
