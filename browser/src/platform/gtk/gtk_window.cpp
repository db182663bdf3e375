/*
 * Runs the browser's top-level GTK window and a few helpers around it: GTK start-up, reading back
 * pixels and finding the web extension folder. create_window starts GTK, sets the application id
 * and then builds the window, whose constructor connects the signals before showing it. From then
 * on GTK signals reach static handlers that get the window as their data pointer, update its
 * stored state and pass the news on through the callbacks in events, which may be unset.
 * Maximising and fullscreen take one of two paths: the window manager does the work, or the window
 * moves and resizes itself and keeps its own state bits.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/css_colour.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/gtk_platform.hpp"

// Last: Xlib's macros (Status, None) would clash with the headers above.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace lumra::platform::gtk {
namespace {

// The key's name as the page script writes it; empty for keys that make no
// browser combination.
std::string key_name(const GdkEventKey* event) {
  // Letters, digits, "-" and "=" by their place on the keyboard: the first
  // entry of the key that has one, so Ctrl+L is "ctrl+l" in any layout.
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  // One physical key has several entries, one per layout group and shift level. With a Latin and a
  // Cyrillic layout installed, the L key lists "l" in one group and a Cyrillic letter in the
  // other, and the loop picks "l" whichever layout is active.
  GdkKeymapKey* entries = nullptr;
  guint* values = nullptr;
  gint count = 0;
  std::string name;
  if (gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &entries, &values, &count)) {
    for (gint i = 0; i < count && name.empty(); ++i) {
      const guint v = values[i];
      // Level 0 is the key without Shift; the shifted symbols are passed over, since combo_of
      // reports Shift separately.
      if (entries[i].level != 0) continue;
      // The key values of the letters run in alphabetical order, so GDK_KEY_l minus GDK_KEY_a is
      // 11 and 'a' + 11 gives 'l'.
      if (v >= GDK_KEY_a && v <= GDK_KEY_z) name = static_cast<char>('a' + (v - GDK_KEY_a));
      else if (v >= GDK_KEY_0 && v <= GDK_KEY_9) name = static_cast<char>('0' + (v - GDK_KEY_0));
      else if (v == GDK_KEY_minus) name = "-";
      else if (v == GDK_KEY_equal) name = "+";
    }
    // GDK allocates both arrays for the caller, so they are freed here whether or not a name was
    // found.
    g_free(entries);
    g_free(values);
  }
  if (!name.empty()) return name;
  // Keys without a letter, digit, minus or equals entry are named by the value of this very press,
  // which depends on layout and modifiers.
  const guint key = event->keyval;
  if (key >= GDK_KEY_F1 && key <= GDK_KEY_F12) return "f" + std::to_string(key - GDK_KEY_F1 + 1);
  switch (key) {
    case GDK_KEY_KP_Subtract: return "-";
    case GDK_KEY_KP_Add: return "+";
    // With Shift held, Tab usually arrives as ISO_Left_Tab; both give "tab", so the press becomes
    // "shift+tab" and not an unknown key.
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return "tab";
    case GDK_KEY_Left: return "arrowleft";
    case GDK_KEY_Right: return "arrowright";
    case GDK_KEY_Home: return "home";
    case GDK_KEY_Escape: return "escape";
    default: return {};
  }
}

// Joins the modifiers and the key name in the fixed order ctrl, alt, shift, so one combination has
// one spelling: Shift and Ctrl with T is "ctrl+shift+t". The "=" key is named "+", so Ctrl with it
// gives "ctrl++". Other modifiers and the lock keys are left out, and a key without a name gives
// an empty string even when modifiers are held.
std::string combo_of(const GdkEventKey* event) {
  std::string name = key_name(event);
  if (name.empty()) return name;
  const guint state = event->state;
  std::string combo;
  if ((state & GDK_CONTROL_MASK) != 0) combo += "ctrl+";
  if ((state & GDK_MOD1_MASK) != 0) combo += "alt+";
  if ((state & GDK_SHIFT_MASK) != 0) combo += "shift+";
  return combo + name;
}

GdkWindowEdge edge_of(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::top: return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::bottom: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::left: return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::right: return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::top_left: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::top_right: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::bottom_left: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeEdge::bottom_right: return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Builds a pixbuf the caller must unref, or returns null when the sizes and the data disagree. The
// data must be tightly packed RGBA: a 32 by 32 icon needs exactly 32 * 32 * 4 = 4096 bytes. The
// product is taken in size_t so that large sizes don't overflow int.
GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return nullptr;
  // g_bytes_new copies the pixels and the pixbuf keeps its own reference to the copy, so neither
  // the icon nor the local reference has to outlive this call.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// The top-level window: a GtkLayout fills it, and every web view is a child
// of the layout at its own bounds (the layout's size never depends on them,
// so the user can always shrink the window).
void on_open_file_response(GtkDialog* dialog, gint response, gpointer) {
  // Stays empty for any answer other than accept, including closing the dialog, so the callback
  // hears of a cancel too.
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::string(name);
      g_free(name);
    }
  }
  auto* held = static_cast<OpenFileDone*>(g_object_get_data(G_OBJECT(dialog), "lumra-done"));
  // The callback is moved out before the dialog is destroyed, because the stored object is deleted
  // along with the dialog. It also leaves an empty callback behind, so a second response could not
  // call it again. The call itself comes last, when the dialog is already gone from the screen.
  OpenFileDone done = held ? std::exchange(*held, nullptr) : nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (done) done(std::move(chosen));
}

// Keeps two sets of state: state_ is what GDK last reported, own_state_ holds the maximised and
// fullscreen bits when nobody else keeps them. The signal handlers hold a plain pointer to the
// object, so it must stay at one address and disconnect them before it goes.
class GtkMainWindow final : public Window {
 public:
  explicit GtkMainWindow(const WindowOptions& options)
      : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), layout_(gtk_layout_new(nullptr, nullptr)), host_(layout_) {
    // Holds a reference of our own, so window_ stays a valid pointer even after GTK has destroyed
    // the widget; the destructor gives it back.
    g_object_ref_sink(window_);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, options.title.c_str());
    gtk_window_set_decorated(w, !options.frameless);
    // The default size counts only until the window is first shown, so this has to come before
    // gtk_widget_show.
    place_first(options.size);
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(options.min_size.w);
    hints.min_height = static_cast<int>(options.min_size.h);
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (options.icon) {
      if (GdkPixbuf* pixbuf = icon_pixbuf(*options.icon)) {
        gtk_window_set_icon(w, pixbuf);
        g_object_unref(pixbuf);
      }
    }
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(background_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    set_background(options.background);
    gtk_container_add(GTK_CONTAINER(window_), layout_);
    // The handlers are connected before the window is shown, otherwise the first allocation, map
    // and state events could be missed.
    g_signal_connect(layout_, "size-allocate", G_CALLBACK(on_size_allocate), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_first_map), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    gtk_widget_show(layout_);
    gtk_widget_show(window_);
  }

  ~GtkMainWindow() override {
    // The pending timeout holds a raw pointer to this object and would fire on freed memory if it
    // were left running.
    if (focus_check_ != 0) g_source_remove(focus_check_);
    // Disconnecting comes before gtk_widget_destroy, so signals sent during the teardown cannot
    // enter a half-destroyed object.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(layout_, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    g_object_unref(background_);
  }

  Size client_size() const override {
    // A minimised window reports an empty size, although the layout still has its last allocation.
    if (minimized()) return {0, 0};
    GtkAllocation a;
    gtk_widget_get_allocation(layout_, &a);
    return {static_cast<double>(a.width), static_cast<double>(a.height)};
  }
  double scale_factor() const override { return gtk_widget_get_scale_factor(window_); }
  Size monitor_size() const override {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk) : nullptr;
    if (monitor == nullptr) return {0, 0};
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    return {static_cast<double>(r.width), static_cast<double>(r.height)};
  }
  bool minimized() const override { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
  // Only one of the two states is driven at a time, by the window manager or by the window itself,
  // so joining them answers for both cases.
  bool maximized() const override { return (state_ | own_state_) & GDK_WINDOW_STATE_MAXIMIZED; }
  bool fullscreen() const override { return (state_ | own_state_) & GDK_WINDOW_STATE_FULLSCREEN; }

  void set_title(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }
  void set_background(Rgba c) override {
    const std::string css = "window { background-color: " + css_rgba(c) + "; }";
    // Loading replaces the rule loaded before, so repeated calls don't pile up, and the style
    // context attached in the constructor picks up the new colour.
    gtk_css_provider_load_from_data(background_, css.c_str(), -1, nullptr);
  }
  void maximize() override {
    if (window_manager_keeps_state()) return gtk_window_maximize(GTK_WINDOW(window_));
    // The place is remembered only when leaving the normal state. If the window is already
    // fullscreen, its present bounds are the monitor's, and saving them would lose the size to
    // return to.
    if (own_state_ == 0) remember_normal_place();
    own_state_ = GdkWindowState(own_state_ | GDK_WINDOW_STATE_MAXIMIZED);
    // While fullscreen, only the bit is recorded; own_fullscreen(false) reads it later and moves
    // the window to the work area.
    if (!(own_state_ & GDK_WINDOW_STATE_FULLSCREEN)) place(work_area());
  }
  void restore() override {
    // Restoring covers both cases: it brings back a minimised window and also undoes maximising.
    gtk_window_deiconify(GTK_WINDOW(window_));
    if (window_manager_keeps_state()) return gtk_window_unmaximize(GTK_WINDOW(window_));
    if (!(own_state_ & GDK_WINDOW_STATE_MAXIMIZED)) return;
    own_state_ = GdkWindowState(own_state_ & ~GDK_WINDOW_STATE_MAXIMIZED);
    // Restoring under fullscreen leaves the window where it is. With the maximised bit cleared,
    // leaving fullscreen then goes straight to the normal place.
    if (!(own_state_ & GDK_WINDOW_STATE_FULLSCREEN)) place(normal_place_);
  }
  void minimize() override { gtk_window_iconify(GTK_WINDOW(window_)); }
  void set_fullscreen(bool on) override {
    if (!window_manager_keeps_state()) return own_fullscreen(on);
    if (!on) return gtk_window_unfullscreen(GTK_WINDOW(window_));
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkMonitor* mine = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    // GTK wants the monitor's index, not its pointer, so the list is searched for the monitor the
    // window is on. If it isn't found, the plain fullscreen call below leaves the choice to the
    // system.
    for (int i = 0; mine != nullptr && i < gdk_display_get_n_monitors(display); ++i) {
      if (gdk_display_get_monitor(display, i) == mine)
        return gtk_window_fullscreen_on_monitor(GTK_WINDOW(window_), gtk_widget_get_screen(window_), i);
    }
    gtk_window_fullscreen(GTK_WINDOW(window_));
  }
  void present() override { gtk_window_present(GTK_WINDOW(window_)); }
  // Hands the drag to the windowing system as if button 1 had been pressed at the pointer's
  // present place, so it is meant to be called while that button is down.
  void begin_move() override {
    int x = 0, y = 0;
    pointer(x, y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  }
  void begin_resize(ResizeEdge edge) override {
    int x = 0, y = 0;
    pointer(x, y);
    gtk_window_begin_resize_drag(GTK_WINDOW(window_), edge_of(edge), 1, x, y, GDK_CURRENT_TIME);
  }
  // Returns as soon as the dialog is shown; done is called later from the main loop, with the
  // chosen path or with nothing.
  void choose_open_file(const OpenFileRequest& request, OpenFileDone done) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), GTK_WINDOW(window_),
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Отмена", GTK_RESPONSE_CANCEL,
                                                    "_Открыть", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    // Extensions come without a dot: "png" becomes the pattern "*.png".
    for (const auto& ext : request.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    // The answer arrives through "response"; the callback lives on the
    // dialog and goes with it.
    auto* held = new OpenFileDone(std::move(done));
    // The deleter also covers a dialog destroyed without a response, as when its parent goes: the
    // callback is then freed without being called.
    g_object_set_data_full(G_OBJECT(dialog), "lumra-done", held,
                           [](gpointer p) { delete static_cast<OpenFileDone*>(p); });
    g_signal_connect(dialog, "response", G_CALLBACK(on_open_file_response), nullptr);
    gtk_widget_show(dialog);
  }
  WebViewHost& views() override { return host_; }

  GtkWidget* widget() const { return window_; }
  GtkWidget* layout() const { return layout_; }

 private:
  // Without a window manager that keeps the maximised and fullscreen states
  // (a bare X session), the window takes the places itself.
  bool window_manager_keeps_state() const {
#ifdef GDK_WINDOWING_X11
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GDK_IS_X11_SCREEN(screen))
      return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE")) != FALSE;
#endif
    return true;
  }
  // Before the window is realised there is no GdkWindow to ask about, which is the case when
  // place_first runs; the primary monitor stands in, then the first one. The result is null only
  // when the display yields no monitor at all.
  GdkMonitor* monitor() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkMonitor* m = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (m == nullptr) m = gdk_display_get_primary_monitor(display);
    if (m == nullptr && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    return m;
  }
  GdkRectangle work_area() const {
    GdkRectangle r{0, 0, 0, 0};
    if (GdkMonitor* m = monitor()) gdk_monitor_get_workarea(m, &r);
    return r;
  }
  GdkRectangle monitor_area() const {
    GdkRectangle r{0, 0, 0, 0};
    if (GdkMonitor* m = monitor()) gdk_monitor_get_geometry(m, &r);
    return r;
  }
  void remember_normal_place() {
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_get_position(w, &normal_place_.x, &normal_place_.y);
    gtk_window_get_size(w, &normal_place_.width, &normal_place_.height);
  }
  void place(const GdkRectangle& r) {
    // An empty rectangle means there was no monitor to measure or no place remembered yet; the
    // window then stays as it is.
    if (r.width <= 0 || r.height <= 0) return;
    gtk_window_move(GTK_WINDOW(window_), r.x, r.y);
    gtk_window_resize(GTK_WINDOW(window_), r.width, r.height);
  }
  void own_fullscreen(bool on) {
    if (on) {
      // Going from maximised to fullscreen keeps the place saved by maximize, so fullscreen off
      // and then restore step back through the work area to the original bounds.
      if (own_state_ == 0) remember_normal_place();
      own_state_ = GdkWindowState(own_state_ | GDK_WINDOW_STATE_FULLSCREEN);
      return place(monitor_area());
    }
    if (!(own_state_ & GDK_WINDOW_STATE_FULLSCREEN)) return;
    own_state_ = GdkWindowState(own_state_ & ~GDK_WINDOW_STATE_FULLSCREEN);
    place(own_state_ & GDK_WINDOW_STATE_MAXIMIZED ? work_area() : normal_place_);
  }
  // The first size fits the monitor's work area (the panels left out), and
  // the window opens in its middle.
  void place_first(Size wanted) {
    GdkRectangle area = work_area();
    int w = static_cast<int>(wanted.w), h = static_cast<int>(wanted.h);
    if (area.width > 0 && area.height > 0) {
      w = std::min(w, area.width);
      h = std::min(h, area.height);
      gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
    }
    gtk_window_set_default_size(GTK_WINDOW(window_), w, h);
  }

  // Gives root coordinates, as the drag calls expect. Without a pointer device x and y keep the
  // caller's values, so callers set them to zero first.
  void pointer(int& x, int& y) const {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* device = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (device != nullptr) gdk_device_get_position(device, nullptr, &x, &y);
  }

  static void on_size_allocate(GtkWidget*, GdkRectangle* a, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    Size now{static_cast<double>(a->width), static_cast<double>(a->height)};
    // The layout can be allocated again at the same size; stopping here keeps the core from
    // placing the views for nothing. The starting value of -1 by -1 lets the first real size
    // through.
    if (now == self->last_size_) return;
    // Stored before the callback, so an allocation at the same size that happens inside it ends at
    // the check above.
    self->last_size_ = now;
    if (self->events.on_resized) self->events.on_resized();
    // The core has just placed the views for the new size, but the layout
    // gave them their places before this handler ran, and sizes requested
    // during an allocation wait for the next one (the next resize): give
    // them their new places now.
    gtk_container_foreach(GTK_CONTAINER(self->layout_), allocate_view, self->layout_);
  }
  static void allocate_view(GtkWidget* view, gpointer layout) {
    if (!gtk_widget_get_visible(view)) return;
    int x = 0, y = 0;
    gtk_container_child_get(GTK_CONTAINER(layout), view, "x", &x, "y", &y, nullptr);
    // The minimum size carries the size requested for the view, so together with the layout's x
    // and y it gives the bounds the core has just set. Hidden views were skipped above.
    GtkRequisition size;
    gtk_widget_get_preferred_size(view, &size, nullptr);
    GtkAllocation place{x, y, size.width, size.height};
    gtk_widget_size_allocate(view, &place);
  }
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (self->events.on_close_requested) self->events.on_close_requested();
    // Returning TRUE stops GTK's default answer to the close button, which is to destroy the
    // window.
    return TRUE;  // the core decides when the window goes
  }
  // A started program takes the keyboard focus once its window is on the
  // screen. A desktop's window manager does this on its own; without one the
  // focus would follow the pointer, and a tooltip popping up under it would
  // take the focus away (closing the open panel).
  static gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    // Runs once: a later map, such as after being minimised, must not pull the focus to the window
    // again.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_map), data);
    if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_focus(window, GDK_CURRENT_TIME);
    return FALSE;
  }

  // The window also loses the focus to the program's own pop-ups: a
  // select's list and a menu take a grab, a colour chooser or file dialog
  // the focus. Only a loss that outlives the grab's settling and leaves no
  // window of ours active is the user going elsewhere.
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    // A new loss restarts the wait, so at most one check is pending and focus_check_ names it.
    if (self->focus_check_ != 0) g_source_remove(self->focus_check_);
    self->focus_check_ = g_timeout_add(kFocusSettleMs, check_focus_left, self);
    return FALSE;
  }
  // Focus that returns within the wait cancels the check, and the core never hears of the short
  // loss.
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (self->focus_check_ != 0) g_source_remove(self->focus_check_);
    self->focus_check_ = 0;
    return FALSE;
  }
  static gboolean check_focus_left(gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; otherwise a later
    // focus event or the destructor would try to remove an id that no longer exists.
    self->focus_check_ = 0;
    if (!program_has_focus() && self->events.on_focus_lost) self->events.on_focus_lost();
    return G_SOURCE_REMOVE;
  }
  static bool program_has_focus() {
    bool active = false;
    // The list itself belongs to the caller, the windows in it do not, so only the list is freed.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr && !active; w = w->next)
      active = gtk_widget_get_visible(GTK_WIDGET(w->data)) && gtk_window_is_active(GTK_WINDOW(w->data));
    g_list_free(windows);
    if (active) return true;
    // A grab of this program (a select's list, a menu) holds the keyboard.
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    if (seat == nullptr) return false;
    for (GdkDevice* device : {gdk_seat_get_pointer(seat), gdk_seat_get_keyboard(seat)})
      if (device != nullptr && gdk_display_device_is_grabbed(display, device)) return true;
    return false;
  }
  // Runs before the window hands the key to the focused view.
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    // Presses of a modifier alone are left to GTK; the combination is reported once its main key
    // goes down.
    if (!self->events.on_page_key || event->is_modifier) return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(self->window_));
    // Only keys bound for a web page are offered to the core. A view carrying kUiViewMark, or a
    // focused widget that is not a web view, gets its keys in the normal way.
    if (focus == nullptr || !WEBKIT_IS_WEB_VIEW(focus) || g_object_get_data(G_OBJECT(focus), kUiViewMark) != nullptr)
      return FALSE;
    const std::string combo = combo_of(event);
    // TRUE ends the handling here, so the page never sees a combination the core took. When the
    // core declines it, FALSE lets the key go on to the page.
    return !combo.empty() && self->events.on_page_key(combo) ? TRUE : FALSE;
  }
  static void on_scale(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (self->events.on_scale_changed) self->events.on_scale_changed();
  }
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    // The old answer has to be read before state_ is overwritten. State events also come for
    // maximising, focus and the like, and comparing the two keeps on_minimized_changed for real
    // changes.
    bool was = self->minimized();
    self->state_ = event->new_window_state;
    if (was != self->minimized() && self->events.on_minimized_changed)
      self->events.on_minimized_changed(self->minimized());
    return FALSE;
  }

  GtkWidget* window_;
  GtkWidget* layout_;
  GtkCssProvider* background_ = gtk_css_provider_new();
  // Built from layout_, so it must stay declared after it: members are initialised in the order of
  // declaration.
  GtkViewHost host_;
  GdkWindowState state_ = GdkWindowState(0);
  GdkWindowState own_state_ = GdkWindowState(0);  // kept by the window itself, see window_manager_keeps_state
  // Bounds to return to from the window's own maximised or fullscreen state; they mean something
  // only while own_state_ is not zero.
  GdkRectangle normal_place_{0, 0, 0, 0};
  Size last_size_{-1, -1};
  static constexpr guint kFocusSettleMs = 150;
  guint focus_check_ = 0;  // the pending look at where the focus went
};

}  // namespace

// GTK is started on the first call and the outcome is kept, so later calls are cheap, but a
// failure is also final for the life of the process.
std::expected<void, std::string> init() {
  static const bool ok = gtk_init_check(nullptr, nullptr);
  if (!ok) return std::unexpected(std::string("GTK не открыл дисплей: DISPLAY не задан или недоступен"));
  return {};
}

// X11 takes WM_CLASS from the program name (res_name) and the program class
// (res_class) when the window is realised, so both are set before.
void use_app_id(const std::string& app_id) {
  // Besides leaving the defaults alone, this guards the access to the first character below. An id
  // of "demo" gives the name "demo" and the class "Demo".
  if (app_id.empty()) return;
  g_set_prgname(app_id.c_str());
  std::string program_class = app_id;
  program_class[0] = g_ascii_toupper(program_class[0]);
  gdk_set_program_class(program_class.c_str());
}

std::expected<std::unique_ptr<Window>, std::string> create_window(const WindowOptions& options) {
  if (auto ready = init(); !ready) return std::unexpected(ready.error());
  // Must come before the window is made, since the constructor shows and so realises it.
  use_app_id(options.app_id);
  return std::make_unique<GtkMainWindow>(options);
}

// Points outside the image give transparent black instead of reading past the data. Inside, rows
// are packed with four bytes per pixel: in an image 100 wide, (3, 2) starts at (2 * 100 + 3) * 4 =
// 812.
Rgba Pixels::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Returns nothing for a window of another kind, one not yet realised, or a failed capture.
std::optional<Pixels> read_window_pixels(Window& window) {
  auto* main = dynamic_cast<GtkMainWindow*>(&window);
  if (main == nullptr) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(main->layout());
  if (gdk == nullptr) return std::nullopt;
  int w = gdk_window_get_width(gdk), h = gdk_window_get_height(gdk);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, w, h);
  if (shot == nullptr) return std::nullopt;
  // Makes a copy that has four channels whatever the capture had; FALSE means no colour is turned
  // transparent.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(shot, FALSE, 0, 0, 0);
  g_object_unref(shot);
  Pixels out;
  // The size is taken from the image and not from w and h, because on a scaled display the capture
  // can hold more pixels than the window has units.
  out.width = gdk_pixbuf_get_width(rgba);
  out.height = gdk_pixbuf_get_height(rgba);
  int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* data = gdk_pixbuf_read_pixels(rgba);
  // Rows in a pixbuf may end in padding, so each is copied without it; Pixels::at counts on rows
  // of exactly width * 4 bytes.
  for (int y = 0; y < out.height; ++y)
    out.rgba.insert(out.rgba.end(), data + y * stride, data + y * stride + out.width * 4);
  g_object_unref(rgba);
  return out;
}

// Looks beside the running program first: a binary in /usr/bin leads to
// /usr/lib/lumra/web-extensions. That folder counts only if the library is really in it;
// otherwise, or when the link can't be read, the build folder set at compile time is used. The
// error_code forms keep file system errors from throwing.
std::filesystem::path web_extension_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto installed = exe.parent_path() / ".." / "lib" / "lumra" / "web-extensions";
    if (std::filesystem::exists(installed / "liblumra-web-extension.so", ec)) return installed.lexically_normal();
  }
  return LUMRA_WEB_EXTENSION_BUILD_DIR;
}

}  // namespace lumra::platform::gtk
