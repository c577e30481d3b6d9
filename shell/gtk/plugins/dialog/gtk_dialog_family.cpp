// The dialog family: message and confirmation dialogs and the open and save file choosers,
// each modal to the window that asked and answered from its response, so the event loop
// runs while the user decides. Every call is answered once, also when its window goes away
// with the dialog still open.
#include <filesystem>
#include <memory>
#include <utility>

#include "shell/bridge/operation_family.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_window.h"
#include "shell/plugins/dialog/dialog_request.h"

namespace corvane::shell::gtk {

namespace {

// Looks up the caller's window by its label. A missing window, one that is not a GtkShellWindow,
// or a destroyed one gives null, and the dialog then opens without a parent.
GtkWindow* parent_of(GtkShellApp& app, const Invoke& call) {
  auto window =
      std::dynamic_pointer_cast<GtkShellWindow>(app.get_webview_window(call.window_label));
  return window ? window->gtk_window() : nullptr;
}

// A title supplied by the page, even an empty one, takes precedence over the product name.
std::string title_or_product(GtkShellApp& app, const std::optional<std::string>& title) {
  return title ? *title : app.record().config.product_name;
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Info:
      return GTK_MESSAGE_INFO;
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
  }
  // Reached only by a value outside the listed kinds.
  return GTK_MESSAGE_INFO;
}

GtkResponseType response_of(ButtonRole role) {
  switch (role) {
    case ButtonRole::Ok:
      return GTK_RESPONSE_OK;
    case ButtonRole::Cancel:
      return GTK_RESPONSE_CANCEL;
    case ButtonRole::Yes:
      return GTK_RESPONSE_YES;
    case ButtonRole::No:
      return GTK_RESPONSE_NO;
  }
  // Reached only by a value outside the listed roles.
  return GTK_RESPONSE_OK;
}

// The toolkit's own texts, in the user's language.
std::string standard_label(ButtonRole role) {
  switch (role) {
    case ButtonRole::Ok:
      // g_dgettext looks the text up in GTK's own translation domain and returns the stock label
      // with its mnemonic underscore, such as "_Cancel".
      return g_dgettext("gtk30", "_OK");
    case ButtonRole::Cancel:
      return g_dgettext("gtk30", "_Cancel");
    case ButtonRole::Yes:
      return g_dgettext("gtk30", "_Yes");
    case ButtonRole::No:
      return g_dgettext("gtk30", "_No");
  }
  return g_dgettext("gtk30", "_OK");
}

// A page's label is shown as written: an underscore in it is no mnemonic.
std::string literal_label(const std::string& text) {
  // Each underscore is doubled so GTK shows it literally: "save_as" becomes "save__as".
  std::string out;
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// One open message dialog and the call it answers; deleted when the dialog is destroyed,
// which also answers a call that no button answered.
struct MessageCall {
  Responder responder;
  // Pairs of GTK response id and the text answered for it, in the order the buttons were added.
  std::vector<std::pair<int, std::string>> answers;
  // The answer used when no listed button produced the response, for example when the dialog is
  // closed with Escape.
  std::string dismissed;
  // When set, the answer is a boolean that is true only for kAcceptAnswer.
  bool confirm = false;

  void answer(const std::string& text) const {
    if (confirm) {
      responder.resolve(Json(text == kAcceptAnswer));
    } else {
      responder.resolve(Json(text));
    }
  }

  static void on_response(GtkDialog* dialog, int response, gpointer data) {
    auto* call = static_cast<MessageCall*>(data);
    try {
      // Starts from the dismissed text, and the last matching pair wins. For buttons [Yes "a", Yes
      // "b"], the pairs are added as (YES,b),(YES,a), so the answer is "a".
      std::string text = call->dismissed;
      for (const auto& [id, answer] : call->answers) {
        if (id == response) text = answer;
      }
      call->answer(text);
    } catch (...) {
      // An exception while answering becomes a rejection, so the call still gets a reply.
      call->responder.reject("the dialog could not be answered");
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));  // deletes the call
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* call = static_cast<MessageCall*>(data);
    try {
      call->answer(call->dismissed);  // dropped when a button answered already
    } catch (...) {
    }
    // The call is freed only here. Destroy follows both a response and the parent window taking
    // the dialog with it.
    delete call;
  }
};

void show_message(GtkShellApp& app, Invoke& call, const MessageRequest& request, bool confirm) {
  GtkWindow* parent = parent_of(app, call);
  // DESTROY_WITH_PARENT means that closing the page's window destroys the dialog, which reaches
  // on_destroy and answers with the dismissed text.
  auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  // The message is passed through "%s" so that a percent sign in it is not read as a format
  // directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, message_type(request.kind),
                                             GTK_BUTTONS_NONE, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title_or_product(app, request.title).c_str());

  // The unique_ptr frees the call if anything throws before the signals take it over.
  auto pending =
      std::make_unique<MessageCall>(MessageCall{call.responder, {}, request.dismissed, confirm});
  // The affirmative button goes last, at the right, as the desktop places it.
  for (auto it = request.buttons.rbegin(); it != request.buttons.rend(); ++it) {
    int response = response_of(it->role);
    std::string label = it->label ? literal_label(*it->label) : standard_label(it->role);
    gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response);
    // answers follows the on-screen order, which is the reverse of the request.
    pending->answers.emplace_back(response, it->answer);
  }
  // The first requested button is the affirmative one: it becomes the default for Enter and gets
  // the focus.
  int accept = response_of(request.buttons.front().role);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), accept);
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), accept)) {
    gtk_widget_grab_focus(button);
  }

  // From here on, the dialog's destroy handler owns the call.
  MessageCall* owned = pending.release();
  g_signal_connect(dialog, "response", G_CALLBACK(MessageCall::on_response), owned);
  g_signal_connect(dialog, "destroy", G_CALLBACK(MessageCall::on_destroy), owned);
  // present shows the dialog and returns at once; the answer comes later through the response
  // signal.
  gtk_window_present(GTK_WINDOW(dialog));
}

std::string utf8_path(const char* filename) {
  // Names that are valid UTF-8 pass unchanged; other names are given in the display form from
  // g_filename_display_name, which may differ from the bytes on disk.
  if (g_utf8_validate(filename, -1, nullptr)) return filename;
  platform::GCharPtr shown(g_filename_display_name(filename));
  return shown.get();
}

// One open file chooser and the call it answers. The chooser is no widget, so the
// window's end is watched here: it closes the chooser and answers null.
class ChooserCall {
 public:
  // The heap object is deleted by whichever comes first: the chooser's response or the parent's
  // destroy.
  static void start(GtkFileChooserNative* chooser, GtkWindow* parent, Responder responder,
                    bool multiple) {
    auto* call = new ChooserCall(chooser, parent, std::move(responder), multiple);
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), call);
    // Without a parent there is no window end to watch, and parent_handler_ stays 0.
    if (parent != nullptr) {
      call->parent_handler_ =
          g_signal_connect(parent, "destroy", G_CALLBACK(on_parent_destroy), call);
    }
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

 private:
  // The chooser's creation reference is adopted, so deleting the call releases the chooser.
  ChooserCall(GtkFileChooserNative* chooser, GtkWindow* parent, Responder responder, bool multiple)
      : chooser_(platform::GObjectPtr<GtkFileChooserNative>::adopt(chooser)),
        parent_(parent),
        responder_(std::move(responder)),
        multiple_(multiple) {}

  // Both connections are removed so that neither handler can run on a freed call; parent_handler_
  // is 0 once the parent's destroy has already run.
  ~ChooserCall() {
    g_signal_handlers_disconnect_by_data(chooser_.get(), this);
    if (parent_ != nullptr && parent_handler_ != 0)
      g_signal_handler_disconnect(parent_, parent_handler_);
  }

  Json chosen() const {
    // The filenames come back as newly allocated strings, which are freed together with the list
    // after conversion.
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser_.get()));
    Json paths = Json::array();
    for (GSList* n = names; n != nullptr; n = n->next) {
      paths.push_back(utf8_path(static_cast<const char*>(n->data)));
    }
    g_slist_free_full(names, g_free);
    // An empty selection answers null. A multiple chooser answers the whole array, such as
    // ["/a","/b"]; otherwise only the first path is answered.
    if (paths.empty()) return nullptr;
    return multiple_ ? paths : paths.front();
  }

  static void on_response(GtkNativeDialog*, int response, gpointer data) {
    auto* call = static_cast<ChooserCall*>(data);
    try {
      // Only accept reports files; cancel or closing the chooser answers null.
      call->responder_.resolve(response == GTK_RESPONSE_ACCEPT ? call->chosen() : Json(nullptr));
    } catch (...) {
      call->responder_.reject("the chosen files could not be answered");
    }
    delete call;
  }

  static void on_parent_destroy(GtkWidget*, gpointer data) {
    auto* call = static_cast<ChooserCall*>(data);
    call->parent_handler_ = 0;  // the window disconnects its handlers itself
    // The chooser's response handler is removed first, so destroying the chooser cannot reach
    // on_response and delete the call a second time.
    g_signal_handlers_disconnect_by_data(call->chooser_.get(), call);
    try {
      call->responder_.resolve(nullptr);
    } catch (...) {
    }
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(call->chooser_.get()));
    delete call;
  }

  platform::GObjectPtr<GtkFileChooserNative> chooser_;
  GtkWindow* parent_;
  gulong parent_handler_ = 0;
  Responder responder_;
  bool multiple_;
};

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    // Each filter is named and gets every one of its patterns, for example "Images" with "*.png"
    // and "*.jpg".
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& pattern : filter.patterns) {
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

// No default path gives an empty start. A failed directory check counts as not a directory, and
// chooser_start decides the folder and name from the path and that flag.
ChooserStart start_of(const std::optional<std::string>& default_path) {
  if (!default_path) return {};
  std::error_code failed;
  bool directory = std::filesystem::is_directory(*default_path, failed);
  return chooser_start(*default_path, directory && !failed);
}

void open_dialog(GtkShellApp& app, Invoke& call) {
  Result<OpenRequest> request = parse_open(call);
  if (!request) return call.responder.reject(request.error());
  GtkWindow* parent = parent_of(app, call);
  // Directory requests pick a folder and skip the filters.
  GtkFileChooserAction action =
      request->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title_or_product(app, request->title).c_str(), parent, action, nullptr, nullptr);
  auto* files = GTK_FILE_CHOOSER(chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(files, request->multiple);
  // The chooser is restricted to local files, whose names get_filenames can return.
  gtk_file_chooser_set_local_only(files, TRUE);
  if (!request->directory) add_filters(files, request->filters);
  ChooserStart start = start_of(request->default_path);
  if (start.folder) gtk_file_chooser_set_current_folder(files, start.folder->c_str());
  // Having both a folder and a name preselects that file: "/tmp" and "a.txt" give "/tmp/a.txt",
  // and "/tmp/" gives the same without a doubled slash.
  if (start.folder && start.name) {
    std::string path = *start.folder + (start.folder->ends_with('/') ? "" : "/") + *start.name;
    gtk_file_chooser_select_filename(files, path.c_str());
  }
  ChooserCall::start(chooser, parent, call.responder, request->multiple);
}

void save_dialog(GtkShellApp& app, Invoke& call) {
  Result<SaveRequest> request = parse_save(call);
  if (!request) return call.responder.reject(request.error());
  GtkWindow* parent = parent_of(app, call);
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title_or_product(app, request->title).c_str(), parent,
                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* files = GTK_FILE_CHOOSER(chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // GTK asks before replacing an existing file, so an accepted name has already been confirmed by
  // the user.
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_create_folders(files, TRUE);
  gtk_file_chooser_set_local_only(files, TRUE);
  add_filters(files, request->filters);
  ChooserStart start = start_of(request->default_path);
  if (start.folder) gtk_file_chooser_set_current_folder(files, start.folder->c_str());
  // The name is prefilled as editable text rather than selected, because a save target need not
  // exist yet.
  if (start.name) gtk_file_chooser_set_current_name(files, start.name->c_str());
  // A save answers a single path, so multiple is false.
  ChooserCall::start(chooser, parent, call.responder, false);
}

}  // namespace

// message answers the chosen button's text, while confirm answers a boolean; both go through
// show_message, and parse errors reject before any dialog is shown.
std::shared_ptr<CommandFamily> make_dialog_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("dialog");
  family->on("message", [&app](Invoke& call) {
    Result<MessageRequest> request = parse_message(call);
    if (!request) return call.responder.reject(request.error());
    show_message(app, call, *request, false);
  });
  family->on("confirm", [&app](Invoke& call) {
    Result<MessageRequest> request = parse_confirm(call);
    if (!request) return call.responder.reject(request.error());
    show_message(app, call, *request, true);
  });
  family->on("open", [&app](Invoke& call) { open_dialog(app, call); });
  family->on("save", [&app](Invoke& call) { save_dialog(app, call); });
  return family;
}

}  // namespace corvane::shell::gtk
