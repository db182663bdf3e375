#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

namespace lumra::app::tabs::e2e {

// A real right-click at a client-area point of the only mapped top-level
// window, through the X server.
inline bool right_click(int x, int y) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* top = nullptr;
  for (GList* l = toplevels; l != nullptr; l = l->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(l->data))) top = GTK_WIDGET(l->data);
  g_list_free(toplevels);
  if (top == nullptr || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) return false;
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, ox + x, oy + y, CurrentTime);
  XTestFakeButtonEvent(display, 3, True, CurrentTime);
  XTestFakeButtonEvent(display, 3, False, CurrentTime);
  XFlush(display);
  return true;
}

}  // namespace lumra::app::tabs::e2e
