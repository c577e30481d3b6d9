// What a window needs of the application that owns it, so that the window knows nothing
// else of the application and the application alone knows both.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "manifest/app_record.h"
#include "shell/app.h"
#include "shell/bridge/invoke.h"
#include "shell/bridge/own_pages.h"
#include "shell/plugins.h"

namespace corvane::shell::gtk {

class GtkShellWindow;

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // What a call from the window's page is made with.
  virtual App& shell_app() = 0;
  virtual const manifest::AppRecord& app_record() const = 0;
  virtual WebKitWebContext* web_context() const = 0;
  virtual const std::string& bridge_key() const = 0;
  virtual const std::vector<Plugin>& plugins() const = 0;
  virtual std::string page_url(std::string_view url) const = 0;
  // The one test of whether an address is a page of ours.
  virtual const OwnPages& own_pages() const = 0;
  // Answers the page's call exactly once.
  virtual void dispatch(Invoke& call) const = 0;

  virtual void window_event(GtkShellWindow& window, const WindowEvent& event) = 0;
  // The window's widgets are gone; the host may drop the window object itself.
  virtual void window_destroyed(const std::string& label) = 0;
  // The window's web view committed a new page.
  virtual void page_replaced(const std::string& label) = 0;
};

}  // namespace corvane::shell::gtk
