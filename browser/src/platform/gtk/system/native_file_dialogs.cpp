/*
 * Shows the open, save and folder dialogs and returns the chosen path, or nothing when the user
 * backs out. Each request goes the same way: make() creates the dialog on a parent window, the
 * setup helpers apply filters and a start folder, and run() shows it and frees it. All setup must
 * come before run(), since the dialog may not be used after it. The object itself keeps no state
 * between requests.
 */
#include "platform/gtk/system/native_file_dialogs.hpp"

#include <gtk/gtk.h>

#include "platform/system/nested_loop_guard.hpp"

namespace lumra::platform::system::gtk {

namespace {

// The window the dialog belongs to: the focused one, else any visible one.
GtkWindow* parent_window() {
  // The list belongs to us and the windows in it do not, so the list alone is freed. With A
  // visible, B hidden and C active, A is remembered, B is skipped and C wins; without an active
  // window the result is A, and with no visible one it is null.
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* chosen = nullptr;
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) || gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) {
      continue;
    }
    if (gtk_window_is_active(window)) {
      chosen = window;
      break;
    }
    if (!chosen) chosen = window;
  }
  g_list_free(windows);
  return chosen;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& entry : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    for (const auto& pattern : entry.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

void start_in(GtkFileChooser* chooser, const std::optional<std::filesystem::path>& folder) {
  // Without a folder GTK picks the starting place itself.
  if (folder && !folder->empty()) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
}

// Consumes the dialog: it drops the reference that make() returned, whatever the response was.
std::optional<std::filesystem::path> run(GtkFileChooserNative* dialog) {
  gint response = 0;
  {
    // The dialog spins the main loop until it is answered, so the guard covers just this call and
    // ends before the result is read.
    NestedLoopGuard nested;
    response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  }
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // A selection without a local path gives null, and the request then ends like a cancelled one.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  g_object_unref(dialog);
  return chosen;
}

GtkFileChooserNative* make(const std::string& title, GtkFileChooserAction action) {
  return gtk_file_chooser_native_new(title.c_str(), parent_window(), action, nullptr, nullptr);
}

}  // namespace

std::optional<std::filesystem::path> NativeFileDialogs::open_file(const OpenFileRequest& request) {
  GtkFileChooserNative* dialog = make(request.title, GTK_FILE_CHOOSER_ACTION_OPEN);
  add_filters(GTK_FILE_CHOOSER(dialog), request.filters);
  start_in(GTK_FILE_CHOOSER(dialog), request.folder);
  return run(dialog);
}

std::optional<std::filesystem::path> NativeFileDialogs::save_file(const SaveFileRequest& request) {
  GtkFileChooserNative* dialog = make(request.title, GTK_FILE_CHOOSER_ACTION_SAVE);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, request.filters);
  start_in(chooser, request.folder);
  // The name is only a suggestion in the entry field; the user can change it before accepting.
  if (!request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  return run(dialog);
}

std::optional<std::filesystem::path> NativeFileDialogs::choose_folder(const FolderRequest& request) {
  GtkFileChooserNative* dialog = make(request.title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  start_in(GTK_FILE_CHOOSER(dialog), request.folder);
  return run(dialog);
}

}  // namespace lumra::platform::system::gtk
