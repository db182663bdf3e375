/*
 * Shows the request in a GTK box, flagged as an error only for the error icon, or prints it when
 * show_message_box returns false.
 */
#include "main/message_box_gtk.hpp"

#include "platform/gtk/gtk_platform.hpp"

namespace lumra::entry {

void message_box_gtk(const instance::MessageBoxRequest& request) {
  const bool error = request.icon == instance::MessageIcon::error;
  if (!platform::gtk::show_message_box(request.caption, request.text, error)) instance::message_box_to_stderr(request);
}

}  // namespace lumra::entry
