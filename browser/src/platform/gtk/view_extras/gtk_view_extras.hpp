#pragma once

// Registers the GTK backend's ViewExtras (platform/view_extras). Call once
// after gtk::init(), before the first tab view is made.

namespace lumra::platform::gtk {

void install_gtk_view_extras();
// The page questions (alert, confirm, prompt, HTTP login) of tab views;
// install_gtk_view_extras installs them too.
void install_gtk_page_dialogs();

}  // namespace lumra::platform::gtk
