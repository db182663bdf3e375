// A modal message box for start-up notices shown before any window exists.

#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace lumra::platform::gtk {

bool show_message_box(const std::string& caption, const std::string& text, bool error) {
  if (!init()) return false;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the display take the box down before the caller goes on (or exits).
  while (gtk_events_pending()) gtk_main_iteration();
  return true;
}

}  // namespace lumra::platform::gtk
