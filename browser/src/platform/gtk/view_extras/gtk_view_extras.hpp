#pragma once

// Registers the GTK backend's ViewExtras (platform/view_extras). Call once
// after gtk::init(), before the first tab view is made.

namespace lumra::platform::gtk {

void install_gtk_view_extras();

}  // namespace lumra::platform::gtk
