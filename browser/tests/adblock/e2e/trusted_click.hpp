#pragma once

// A real button press on the first web view of the test's window, through
// the X server's test extension, so the page sees a trusted pointer event
// (scripts can only make untrusted ones). Test-only: the browser itself
// never synthesises input.

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>

namespace lumra::adblock::e2e {

inline GtkWidget* find_web_view(GtkWidget* widget) {
  if (std::strcmp(G_OBJECT_TYPE_NAME(widget), "WebKitWebView") == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) found = find_web_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// The first web view of any window, or null.
inline GtkWidget* find_web_view_widget() {
  GList* tops = gtk_window_list_toplevels();
  GtkWidget* view = nullptr;
  for (GList* t = tops; t != nullptr && view == nullptr; t = t->next) view = find_web_view(GTK_WIDGET(t->data));
  g_list_free(tops);
  return view;
}

// Clicks at (x, y) inside the first web view; false when there is none or
// the display is not an X server.
inline bool click_first_web_view(int x, int y) {
  GtkWidget* view = find_web_view_widget();
  if (view == nullptr || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) return false;
  GtkWidget* top = gtk_widget_get_toplevel(view);
  int in_top_x = 0, in_top_y = 0, origin_x = 0, origin_y = 0;
  if (!gtk_widget_translate_coordinates(view, top, x, y, &in_top_x, &in_top_y)) return false;
  gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
  Display* display = gdk_x11_get_default_xdisplay();
  XTestFakeMotionEvent(display, -1, origin_x + in_top_x, origin_y + in_top_y, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  XFlush(display);
  return true;
}

}  // namespace lumra::adblock::e2e
