/*
 * Shows a fixed-size GTK setup window and blocks until it closes, collecting language, theme,
 * folder and agreement in the caller's SetupState. One Window struct on the stack of
 * run_setup_window is handed to the signal handlers as their data; they write the user's choices
 * into the state and then refresh what depends on them, the wording through relabel and the
 * colours through retheme. The frames, headings and error line are painted by on_draw on the
 * canvas beneath the real widgets, and both take their rectangles from the same layout function.
 * init_gui has to succeed before anything else here is used.
 */
#include "platform/gtk/setup_window/setup_window.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

#include "setup/setup_look.hpp"

namespace lumra::platform::gtk::setup_window {
namespace {

using setup::Language;
using setup::Rect;
using setup::SetupLayout;
using setup::Text;
using setup::Theme;

// Turns 0xRRGGBB into CSS notation, so 0x01A2B3 gives "#01A2B3". The mask limits the result to six
// digits, which with the hash and the terminating zero exactly fill the eight bytes.
std::string hex(std::uint32_t rgb) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06X", rgb & 0xFFFFFF);
  return buffer;
}

// Cairo wants each channel from 0 to 1: 0xFF8000 becomes 1.0, 128/255 (about 0.502) and 0.
void set_source(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

// The half-pixel inset lets a one-pixel stroke cover whole pixels instead of smearing over two.
// With left 10 and width 100 the path runs from x 10.5 to 109.5, so the outline fills pixel
// columns 10 and 109, both inside the rectangle.
void round_rect_path(cairo_t* cr, const Rect& r, double radius) {
  const double x = r.left + 0.5, y = r.top + 0.5, w = r.width() - 1.0, h = r.height() - 1.0;
  // Keeps opposite corners from overlapping in a small rectangle; the shape then ends in half
  // circles.
  radius = std::min({radius, w / 2, h / 2});
  // Without a new sub-path, cairo would join the current point to the start of the first arc with
  // a line. The arcs then go clockwise from the top right corner, since y grows downwards.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

// `corner` is the diameter of the corner, not its radius: 16 gives a radius of 8. The fill
// preserves the path so that the outline can follow the same one.
void fill_round_rect(cairo_t* cr, const Rect& r, std::uint32_t fill, std::uint32_t outline, double corner) {
  round_rect_path(cr, r, corner / 2);
  set_source(cr, fill);
  cairo_fill_preserve(cr);
  set_source(cr, outline);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// One line of text in `r`, vertically centred, ending in an ellipsis when
// too long; centred horizontally when asked.
void draw_label(cairo_t* cr, GtkWidget* widget, const std::string& text, const Rect& r, std::uint32_t colour,
                int pixel_size, int weight, bool centred, bool display_face = false) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, display_face ? "Cantarell, DejaVu Sans, Sans" : "DejaVu Sans, Sans");
  // An absolute size is in device pixels, so Pango does not scale it by the screen resolution
  // again; callers pass sizes already scaled for the dpi.
  pango_font_description_set_absolute_size(font, std::max(8, pixel_size) * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  pango_layout_set_font_description(layout, font);
  // The width gives both the ellipsis and the centring their limits, and must be above zero, hence
  // the minimum of one pixel.
  pango_layout_set_width(layout, std::max(1, r.width()) * PANGO_SCALE);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_alignment(layout, centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  set_source(cr, colour);
  // The layout is drawn from its top left corner, so the measured height decides the offset: text
  // 18 high in a box 40 high starts 11 below the top. Horizontal centring is left to Pango.
  cairo_move_to(cr, r.left, r.top + (r.height() - h) / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// `state` and `env` are borrowed from the caller of run_setup_window. The widgets belong to the
// toplevel once they are placed in it, so their pointers must not be used after it is destroyed;
// `css` is a reference held here and released separately. `dpi`, `width` and `height` are settled
// before any widget is made, because layout and drawing both depend on them.
struct Window {
  setup::SetupState* state = nullptr;
  const setup::SetupEnv* env = nullptr;
  int dpi = 96;
  int width = 0, height = 0;
  GtkWidget* window = nullptr;
  GtkWidget* canvas = nullptr;
  GtkWidget* agreement = nullptr;
  GtkWidget* agreement_view = nullptr;
  GtkWidget* folder = nullptr;
  GtkWidget* browse = nullptr;
  GtkWidget* ru = nullptr;
  GtkWidget* en = nullptr;
  GtkWidget* dark = nullptr;
  GtkWidget* light = nullptr;
  GtkWidget* checkbox = nullptr;
  GtkWidget* install = nullptr;
  GtkWidget* cancel = nullptr;
  GtkCssProvider* css = nullptr;
  bool created = false;

  [[nodiscard]] std::string t(Text which) const { return std::string(setup::text(state->language, which)); }
  [[nodiscard]] int u(int n) const { return setup::units(dpi, n); }
};

// Every state a theme might style on its own (hover, backdrop while the
// window is not focused, focus) gets the same colours: the look is ours.
std::string all_states(const std::string& selector) {
  // The suffix goes on the end of the whole selector, so "button" yields "button, button:hover,
  // ..." but a list with commas would get the states on its last item only. Lists are therefore
  // built by joining several calls.
  std::string out;
  for (const char* state : {"", ":hover", ":focus", ":backdrop", ":backdrop:hover", ":disabled"}) {
    if (!out.empty()) out += ", ";
    out += selector + state;
  }
  return out;
}

// Builds the whole style sheet for the current theme. Rule order matters: where selectors are
// equally specific the later one wins, so the general button rules come first and the variants
// follow.
std::string theme_css(const Window& w) {
  const setup::SetupPalette p = setup::setup_palette(w.state->theme);
  const std::string accent = hex(setup::kAccent);
  const std::string px = "px";
  std::string css;
  css += "window, window:backdrop { background-color: " + hex(p.background) + "; }\n";
  css += "textview, textview text, textview:backdrop, textview text:backdrop { background-color: " +
         hex(p.edit_background) + "; color: " + hex(p.edit_text) + "; font-size: " + std::to_string(w.u(14)) + px +
         "; }\n";
  css += "scrolledwindow { background-color: " + hex(p.edit_background) + "; border: none; }\n";
  css += "textview text selection, entry selection, textview text selection:backdrop, entry selection:backdrop { "
         "background-color: " + accent + "; color: #FFFFFF; }\n";
  // The entry has no border of its own, because on_draw paints the folder frame around it.
  css += all_states("entry") + " { background-color: " + hex(p.edit_background) + "; color: " + hex(p.edit_text) +
         "; border: none; box-shadow: none; background-image: none; font-size: " + std::to_string(w.u(13)) + px +
         "; padding: 0 " + std::to_string(w.dpi / 24) + px + "; }\n";
  // The font and corner sizes are scaled for the dpi, and the corner unit is halved because CSS
  // takes a radius.
  css += all_states("button") + " { background-image: none; box-shadow: none; text-shadow: none; border: none; "
         "transition: none; outline-color: " + accent + "; background-color: " + hex(p.button) + "; color: " +
         hex(p.button_text) + "; border-radius: " + std::to_string(w.u(11) / 2) + px +
         "; font-weight: 600; font-size: " + std::to_string(w.u(14)) + px + "; padding: 0; -gtk-icon-shadow: none; }\n";
  // Must stay after the plain button rules: a pressed button is usually hovered too, and ":active"
  // is no more specific than ":hover", so only the order lets the pressed colour show.
  css += "button:active, button:backdrop:active { background-color: " + hex(p.button_pressed) + "; }\n";
  css += all_states("button.primary") + ", " + all_states("button.switch.on") + " { background-color: " + accent +
         "; color: #FFFFFF; outline-color: #FFFFFF; }\n";
  css += "button.primary:active, button.primary:backdrop:active { background-color: " + hex(setup::kAccentPressed) +
         "; }\n";
  css += all_states("button.switch") + " { border-radius: " + std::to_string(w.u(8) / 2) + px +
         "; font-size: " + std::to_string(w.u(11)) + px + "; font-weight: 700; }\n";
  // Needs the extra class to outrank the bolder weight that "button.switch" sets.
  css += all_states("button.switch.theme") + " { font-weight: 600; }\n";
  css += all_states("checkbutton") + ", " + all_states("checkbutton label") + " { color: " + hex(p.text) +
         "; font-size: " + std::to_string(w.u(13)) + px + "; background-color: transparent; background-image: none; }\n";
  css += all_states("checkbutton check") + " { min-width: " + std::to_string(w.u(22)) + px + "; min-height: " +
         std::to_string(w.u(22)) + px + "; border-radius: " + std::to_string(w.dpi / 32) + px +
         "; background-image: none; background-color: " + hex(p.card) + "; border: 1px solid " +
         hex(p.checkbox_border) + "; color: #FFFFFF; box-shadow: none; transition: none; }\n";
  css += all_states("checkbutton check:checked") + " { background-color: " + accent + "; border-color: " + accent +
         "; color: #FFFFFF; -gtk-icon-source: -gtk-icontheme(\"object-select-symbolic\"); }\n";
  return css;
}

// Needs the canvas to exist. The size request is a minimum, so a widget whose own minimum is
// larger would outgrow its rectangle; the zero vertical padding in the style sheet helps to
// prevent that.
void place(Window& w, GtkWidget* widget, const Rect& r) {
  gtk_widget_set_size_request(widget, r.width(), r.height());
  gtk_fixed_put(GTK_FIXED(w.canvas), widget, r.left, r.top);
}

// Adding a class that is present or removing one that is absent changes nothing, so callers can
// pass the wanted state each time without tracking the old one.
void mark(GtkWidget* widget, const char* style_class, bool on) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  if (on) {
    gtk_style_context_add_class(style, style_class);
  } else {
    gtk_style_context_remove_class(style, style_class);
  }
}

// An empty optional clears the message. The canvas has to be redrawn because the error is painted
// by on_draw and is not a widget.
void set_error(Window& w, std::optional<std::string> error) {
  w.state->error = std::move(error);
  gtk_widget_queue_draw(w.canvas);
}

// Loading replaces the previous contents of the provider, so rules of the old theme do not linger.
// The provider, both theme buttons and the window must exist by now.
void retheme(Window& w) {
  gtk_css_provider_load_from_data(w.css, theme_css(w).c_str(), -1, nullptr);
  mark(w.dark, "on", w.state->theme == Theme::dark);
  mark(w.light, "on", w.state->theme == Theme::light);
  GtkSettings* settings = gtk_settings_get_default();
  if (settings != nullptr) {
    // Reaches the parts that the style sheet leaves to the desktop theme.
    g_object_set(settings, "gtk-application-prefer-dark-theme", w.state->theme == Theme::dark, nullptr);
  }
  gtk_widget_queue_draw(w.window);
}

// Supplies the wording for widgets that were created with empty labels, so it has to run once
// after all of them exist and again on each language change. The folder the user typed is left
// alone.
void relabel(Window& w) {
  gtk_window_set_title(GTK_WINDOW(w.window), setup::window_title(w.state->language).c_str());
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.agreement_view)),
                           setup::agreement_text(w.state->language).c_str(), -1);
  gtk_button_set_label(GTK_BUTTON(w.checkbox), w.t(Text::accept).c_str());
  gtk_button_set_label(GTK_BUTTON(w.install), w.t(Text::install).c_str());
  gtk_button_set_label(GTK_BUTTON(w.cancel), w.t(Text::cancel).c_str());
  gtk_button_set_label(GTK_BUTTON(w.browse), w.t(Text::browse).c_str());
  gtk_button_set_label(GTK_BUTTON(w.dark), w.t(Text::dark).c_str());
  gtk_button_set_label(GTK_BUTTON(w.light), w.t(Text::light).c_str());
  mark(w.ru, "on", w.state->language == Language::russian);
  mark(w.en, "on", w.state->language == Language::english);
  // The error is stored as finished text and cannot be translated, so it is dropped rather than
  // left in the former language.
  set_error(w, std::nullopt);
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  const setup::SetupPalette p = setup::setup_palette(w.state->theme);
  // Computed from the same width, height and dpi as in run_setup_window, which keeps the painted
  // frames aligned with the placed widgets.
  const SetupLayout l = setup::layout_setup_window(w.width, w.height, w.dpi);
  set_source(cr, p.background);
  cairo_paint(cr);
  fill_round_rect(cr, l.logo, setup::kAccent, setup::kAccent, w.u(14));
  draw_label(cr, widget, "L", l.logo, setup::kWhite, w.u(26), 700, true, true);
  draw_label(cr, widget, w.t(Text::header_title), l.title, p.text, w.u(25), 600, false, true);
  draw_label(cr, widget, setup::header_subtitle(w.state->language), l.subtitle, p.muted, w.u(13), 400, false);
  fill_round_rect(cr, l.card, p.card, p.border, w.dpi / 6.0);
  draw_label(cr, widget, w.t(Text::card_heading), l.card_heading, p.heading, w.u(10), 600, false);
  if (w.state->error) draw_label(cr, widget, *w.state->error, l.error, p.error, w.dpi / 8, 500, false);
  draw_label(cr, widget, w.t(Text::folder_label), l.folder_label, p.heading, w.u(10), 600, false);
  fill_round_rect(cr, l.folder_frame, p.edit_background, p.border, w.dpi / 12.0);
  return FALSE;  // the children draw over it
}

// Also called from on_key with a null button, so the button argument must stay unused. On success,
// destroying the window ends the main loop through its "destroy" handler.
void on_install(GtkButton*, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  // Copied, because the entry owns the returned text and may be destroyed below.
  const std::string typed = gtk_entry_get_text(GTK_ENTRY(w.folder));
  if (setup::press_install(*w.state, typed, *w.env)) {
    gtk_widget_destroy(w.window);
    return;
  }
  gtk_widget_queue_draw(w.canvas);
  // Sends the user to the unticked agreement first, and to the folder once the agreement is
  // accepted.
  gtk_widget_grab_focus(w.state->agreement_accepted ? w.folder : w.checkbox);
}

// press_install receives the state and not the widget, so the tick has to be mirrored here.
void on_checkbox(GtkToggleButton* button, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  w.state->agreement_accepted = gtk_toggle_button_get_active(button);
  set_error(w, std::nullopt);
}

void on_browse(GtkButton*, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(w.t(Text::folder_dialog_title).c_str(), GTK_WINDOW(w.window),
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, w.t(Text::cancel).c_str(),
                                                  GTK_RESPONSE_CANCEL, "OK", GTK_RESPONSE_ACCEPT, nullptr);
  const std::string current = gtk_entry_get_text(GTK_ENTRY(w.folder));
  if (!current.empty()) gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), current.c_str());
  // Runs a nested main loop until the dialog is answered. Any answer but OK leaves the folder and
  // the current error untouched.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The result is null when the choice has no local path; otherwise it is a new string that must
    // be freed with g_free.
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      if (*chosen != '\0') {
        gtk_entry_set_text(GTK_ENTRY(w.folder), chosen);
        set_error(w, std::nullopt);
      }
      g_free(chosen);
    }
  }
  gtk_widget_destroy(dialog);
}

// Shared by both language buttons, which are told apart by comparing pointers; whatever is not
// `en` selects Russian.
void on_language(GtkButton* button, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  w.state->language = GTK_WIDGET(button) == w.en ? Language::english : Language::russian;
  relabel(w);
}

void on_theme(GtkButton* button, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  w.state->theme = GTK_WIDGET(button) == w.light ? Theme::light : Theme::dark;
  retheme(w);
}

// Connected to the window, so it sees a key before the focused widget does. Returning TRUE ends
// the handling of the key, and FALSE lets typing and Tab carry on as usual.
gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  if (event->keyval == GDK_KEY_Escape) {
    gtk_widget_destroy(w.window);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    // Enter on the agreement text is a line feed there; everywhere else it
    // is Install.
    on_install(nullptr, &w);
    return TRUE;
  }
  return FALSE;
}

// The new button has no parent yet; the caller must place it. `w` is kept as the callback data and
// so has to outlive the button.
GtkWidget* button(Window& w, const std::string& label, GCallback callback, const char* style_class = nullptr) {
  GtkWidget* b = gtk_button_new_with_label(label.c_str());
  if (style_class != nullptr) mark(b, style_class, true);
  g_signal_connect(b, "clicked", callback, &w);
  return b;
}

}  // namespace

// Unlike gtk_init, this returns false instead of ending the process when no display can be opened.
// GTK removes the options it recognises from argc and argv.
bool init_gui(int& argc, char**& argv) { return gtk_init_check(&argc, &argv); }

void show_message(const std::string& text) {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "LUMRA");
  gtk_dialog_run(GTK_DIALOG(dialog));
  // Destroying only queues the work of taking the dialog off the screen; the loop below carries it
  // out, as no main loop may follow.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

// Returns false only if the window could not be created. True means it was shown and closed, also
// by Cancel or Escape, so the caller must look in `state` for the outcome.
bool run_setup_window(setup::SetupState& state, const setup::SetupEnv& env) {
  Window w;
  w.state = &state;
  w.env = &env;
  state.agreement_accepted = false;
  state.install_confirmed = false;
  state.error.reset();
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return false;
  const double resolution = gdk_screen_get_resolution(screen);
  // GDK reports -1 when no resolution is set. Values outside 96 to 480 fall back to 96, and
  // fractions are cut off: 120.5 becomes 120, 72 becomes 96.
  w.dpi = resolution >= 96 && resolution <= 480 ? static_cast<int>(resolution) : 96;
  GdkRectangle area{0, 0, 800, 600};
  // Some displays have no primary monitor; then the first one is used, and failing that the 800 by
  // 600 default.
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default())) {
    gdk_monitor_get_geometry(monitor, &area);
  } else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0)) {
    gdk_monitor_get_geometry(first, &area);
  }
  const setup::Size size = setup::setup_client_size(area.width, area.height, w.dpi);
  w.width = size.width;
  w.height = size.height;

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (w.window == nullptr) return false;
  gtk_window_set_default_size(GTK_WINDOW(w.window), w.width, w.height);
  // A window that cannot be resized takes its size from the request, so the default size alone
  // would not be enough.
  gtk_widget_set_size_request(w.window, w.width, w.height);
  gtk_window_set_resizable(GTK_WINDOW(w.window), FALSE);
  // The monitor's origin is included: on a second screen at x 1920 that is 1920 wide, a window 600
  // wide lands at 2580.
  gtk_window_move(GTK_WINDOW(w.window), std::max(0, area.x + (area.width - w.width) / 2),
                  std::max(0, area.y + (area.height - w.height) / 2));
  gtk_window_set_icon_name(GTK_WINDOW(w.window), "web-browser");
  w.css = gtk_css_provider_new();
  // The provider covers the whole screen, dialogs included, and its priority puts it just above
  // ordinary application styles.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(w.css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

  w.canvas = gtk_fixed_new();
  gtk_widget_set_has_window(w.canvas, FALSE);
  gtk_widget_set_app_paintable(w.canvas, TRUE);
  g_signal_connect(w.canvas, "draw", G_CALLBACK(on_draw), &w);
  gtk_container_add(GTK_CONTAINER(w.window), w.canvas);
  const SetupLayout l = setup::layout_setup_window(w.width, w.height, w.dpi);

  w.agreement_view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(w.agreement_view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(w.agreement_view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w.agreement_view), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(w.agreement_view), w.u(10));
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(w.agreement_view), w.u(10));
  w.agreement = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w.agreement), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(w.agreement), w.agreement_view);
  place(w, w.agreement, l.agreement);

  w.folder = gtk_entry_new();
  gtk_entry_set_has_frame(GTK_ENTRY(w.folder), FALSE);
  gtk_entry_set_text(GTK_ENTRY(w.folder), state.folder_text.c_str());
  place(w, w.folder, l.folder_box);

  // Created in the Tab order after the two text boxes.
  w.browse = button(w, "", G_CALLBACK(on_browse));
  place(w, w.browse, l.browse);
  w.ru = button(w, "RU", G_CALLBACK(on_language), "switch");
  place(w, w.ru, l.ru);
  w.en = button(w, "EN", G_CALLBACK(on_language), "switch");
  place(w, w.en, l.en);
  w.dark = button(w, "", G_CALLBACK(on_theme), "switch");
  mark(w.dark, "theme", true);
  place(w, w.dark, l.dark);
  w.light = button(w, "", G_CALLBACK(on_theme), "switch");
  mark(w.light, "theme", true);
  place(w, w.light, l.light);
  w.checkbox = gtk_check_button_new_with_label("");
  g_signal_connect(w.checkbox, "toggled", G_CALLBACK(on_checkbox), &w);
  place(w, w.checkbox, l.checkbox);
  // A label that cannot shrink would widen the checkbox beyond its rectangle when the text is
  // long.
  if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(w.checkbox)); label && GTK_IS_LABEL(label)) {
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  }
  w.install = button(w, "", G_CALLBACK(on_install), "primary");
  place(w, w.install, l.install);
  w.cancel = button(w, "", G_CALLBACK(+[](GtkButton*, gpointer data) {
                       gtk_widget_destroy(static_cast<Window*>(data)->window);
                     }));
  place(w, w.cancel, l.cancel);

  g_signal_connect(w.window, "key-press-event", G_CALLBACK(on_key), &w);
  // Every way of closing the window ends here, which is what makes gtk_main return.
  g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  // Both calls touch widgets made above, and they come before the window is shown so that it never
  // appears unlabelled or unstyled.
  relabel(w);
  retheme(w);
  gtk_widget_show_all(w.window);
  gtk_widget_grab_focus(w.checkbox);
  gtk_window_present(GTK_WINDOW(w.window));
  // Blocks until the window is destroyed, which keeps `w` alive for as long as the handlers can
  // use it.
  gtk_main();
  // The screen holds its own reference to the provider, so releasing ours alone would leave these
  // styles on later windows.
  gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(w.css));
  g_object_unref(w.css);
  return true;
}

}  // namespace lumra::platform::gtk::setup_window
