// A top-level window holding one web view of the same label.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "manifest/app_record.h"
#include "shell/gtk/bridge/page_bridge.h"
#include "shell/window.h"

namespace corvane::shell::gtk {

class WindowHost;

class GtkShellWindow final : public Window {
 public:
  // The window is not shown here; call map() once the object is owned by a shared_ptr.
  GtkShellWindow(WindowHost& host, const manifest::WindowDefinition& def);
  ~GtkShellWindow() override;

  void map(const manifest::WindowDefinition& def);

  const std::string& label() const override { return label_; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> minimize() override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  Result<bool> is_minimized() const override;
  Result<bool> is_visible() const override;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  bool alive() const { return window_ != nullptr; }
  // The pages that start from now on get the host's scripts as they are now.
  void reload_page_scripts() { bridge_->reload_scripts(); }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  // Hands an address that is not ours to the user's default application for its scheme.
  static void open_elsewhere(WebKitWebView* view, const char* uri);
  static void on_opened_elsewhere(GObject*, GAsyncResult* result, gpointer uri);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self);
  Result<void> alive_or_error() const;

  WindowHost& host_;
  std::string label_;
  GtkWindow* window_ = nullptr;  // owned by GTK as a top-level; null once destroyed
  WebKitWebView* web_view_ = nullptr;
  std::unique_ptr<PageBridge> bridge_;
  bool minimized_ = false;
};

}  // namespace corvane::shell::gtk
