/*
 * Connects a WebKitGTK view to the browser's own handling of permissions, context menus and
 * right-button drags, and carries out view commands such as editing, printing, the inspector, page
 * source and proxy. attach_requests puts one Handlers record behind four signals, and the handlers
 * translate engine objects into plain request structs for the browser's callbacks. The commands
 * keep no state: each finds the widget through widget_of and reports a view of another backend as
 * a failure or an empty result. The installer at the end registers this backend and the page
 * dialogs together.
 */
#include "platform/gtk/view_extras/gtk_view_extras.hpp"

#include <cmath>
#include <memory>

#include "platform/gtk/gtk_internal.hpp"
#include "platform/system/nested_loop_guard.hpp"
#include "platform/view_extras/view_extras.hpp"

namespace lumra::platform::gtk {
namespace {

// Lives as long as the WebKitWebView's signal handlers (freed with them).
struct Handlers {
  // Each callback may be empty; the handlers test them before calling.
  ViewRequestEvents events;
  GdkEvent* held_press = nullptr;  // a right press the page has not seen yet

  ~Handlers() { drop_press(); }
  // Safe to repeat, as the pointer is cleared after the free; both the destructor and a newer
  // press use it.
  void drop_press() {
    if (held_press != nullptr) gdk_event_free(held_press);
    held_press = nullptr;
  }
};

// Runs when the "permission-request" closure is destroyed, which is the one place the record is
// deleted.
void free_handlers(gpointer data, GClosure*) { delete static_cast<Handlers*>(data); }

// Lists what one request asks for and never returns an empty list. A page that wants microphone
// and camera together gives two kinds in one request, so the browser decides on both with a single
// yes or no.
std::vector<PermissionKind> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {PermissionKind::geolocation};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {PermissionKind::notifications};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {PermissionKind::clipboard_read};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Screen capture is tested first, so it is reported as `other` and not as a camera.
    if (webkit_user_media_permission_is_for_display_device(media)) return {PermissionKind::other};
    std::vector<PermissionKind> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(PermissionKind::microphone);
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(PermissionKind::camera);
    if (kinds.empty()) kinds.push_back(PermissionKind::other);
    return kinds;
  }
  return {PermissionKind::other};
}

// Every request is answered, so the engine never shows a prompt of its own.
gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  auto* handlers = static_cast<Handlers*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  PermissionRequest asked{kinds_of(request), uri != nullptr ? uri : ""};
  // Without a callback the request is denied.
  const bool allow = handlers->events.on_permission && handlers->events.on_permission(asked);
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

std::optional<std::string> text_of(const gchar* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu*, GdkEvent* event, WebKitHitTestResult* hit,
                         gpointer data) {
  auto* handlers = static_cast<Handlers*>(data);
  // FALSE leaves the engine to show its own menu; TRUE, returned below when the browser took the
  // request, suppresses it.
  if (!handlers->events.on_context_menu) return FALSE;
  ContextMenuRequest request;
  gdouble x = 0, y = 0;
  if (event != nullptr && gdk_event_get_coords(event, &x, &y)) {
    request.x = static_cast<std::int32_t>(x);
    request.y = static_cast<std::int32_t>(y);
  }
  if (hit != nullptr) {
    // The link is separate from the kind chosen below: an image inside a link fills in both `link`
    // and `source`.
    if (webkit_hit_test_result_context_is_link(hit)) request.link = text_of(webkit_hit_test_result_get_link_uri(hit));
    // The first match wins, in the order image, media, selection, so a selected image counts as an
    // image.
    if (webkit_hit_test_result_context_is_image(hit)) {
      request.kind = 1;
      request.source = text_of(webkit_hit_test_result_get_image_uri(hit));
    } else if (webkit_hit_test_result_context_is_media(hit)) {
      request.kind = 4;
      request.source = text_of(webkit_hit_test_result_get_media_uri(hit));
    } else if (webkit_hit_test_result_context_is_selection(hit)) {
      request.kind = 2;  // the engine does not hand the selected text to the browser
    }
    request.editable = webkit_hit_test_result_context_is_editable(hit);
  }
  const char* uri = webkit_web_view_get_uri(view);
  request.page_url = uri != nullptr ? uri : "";
  return handlers->events.on_context_menu(request) ? TRUE : FALSE;
}

// The engine opens its menu while the right button goes down, which would
// end any drag with it at once. The press is held back instead; its release
// decides whether it was a drag for the browser or a click for the page.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* handlers = static_cast<Handlers*>(data);
  // Double and triple presses have event types of their own and pass through, as do the other
  // buttons.
  if (event->button != GDK_BUTTON_SECONDARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  if (!handlers->events.hold_right_press || !handlers->events.hold_right_press()) return FALSE;
  // A press whose release never arrived here may still be held; it is freed before the new one
  // takes its place.
  handlers->drop_press();
  // GTK owns the event only for the length of this handler, so keeping it needs a copy.
  handlers->held_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

gboolean on_button_release(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* handlers = static_cast<Handlers*>(data);
  if (event->button != GDK_BUTTON_SECONDARY || handlers->held_press == nullptr) return FALSE;
  GdkEvent* press = handlers->held_press;
  // Cleared before the callback and the engine run, so neither can meet a press that is already
  // being dealt with. From here the local `press` owns the event until the free below.
  handlers->held_press = nullptr;
  // Distance from press to release, rounded to whole units: from (100.0, 50.0) to (39.8, 52.6)
  // gives -60 and 3. Negative means left or up.
  const RightDrag drag{static_cast<std::int32_t>(std::lround(event->x - press->button.x)),
                       static_cast<std::int32_t>(std::lround(event->y - press->button.y))};
  const bool taken = handlers->events.on_right_drag && handlers->events.on_right_drag(drag);
  // A click: the engine gets its press now, this release after it.
  if (!taken) GTK_WIDGET_GET_CLASS(widget)->button_press_event(widget, &press->button);
  gdk_event_free(press);
  // When the browser took the drag, the page sees neither press nor release. Otherwise FALSE lets
  // the release follow the press just delivered.
  return taken ? TRUE : FALSE;
}

const char* editing_name(EditingCommand command) {
  switch (command) {
    case EditingCommand::cut: return WEBKIT_EDITING_COMMAND_CUT;
    case EditingCommand::copy: return WEBKIT_EDITING_COMMAND_COPY;
    case EditingCommand::paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case EditingCommand::select_all: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    case EditingCommand::undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case EditingCommand::redo: return WEBKIT_EDITING_COMMAND_REDO;
    case EditingCommand::delete_selection: return "Delete";  // the editor's own command name
  }
  // Reached only by a value outside the cases above.
  return WEBKIT_EDITING_COMMAND_SELECT_ALL;
}

// The resource holds itself for the read; the callback owns `data`.
void on_resource_data(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes the callback back from the raw pointer, so it is freed on every way out, after it has
  // been called once.
  std::unique_ptr<SourceCallback> done(static_cast<SourceCallback*>(data));
  gsize length = 0;
  GError* error = nullptr;
  guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error);
  if (bytes == nullptr) {
    std::string why = error != nullptr ? error->message : "no data";
    if (error != nullptr) g_error_free(error);
    (*done)(std::unexpected(std::move(why)));
    return;
  }
  // Built with the length because the bytes are raw data without a closing zero; zeros inside the
  // page are kept.
  std::string text(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  (*done)(std::move(text));
}

WebKitWebView* widget_of(WebView& view) {
  // A view of another backend fails the cast and gives null, which callers check before touching
  // the engine.
  auto* gtk_view = dynamic_cast<GtkWebView*>(&view);
  return gtk_view != nullptr ? gtk_view->widget() : nullptr;
}

class GtkViewExtras final : public ViewExtras {
 public:
  void attach_requests(WebView& view, ViewRequestEvents events) override {
    WebKitWebView* widget = widget_of(view);
    if (widget == nullptr) return;
    // Owned by the first connection below from the moment it is made; the other three hold the
    // bare pointer.
    auto* handlers = new Handlers{std::move(events)};
    // One closure owns the record; the second borrows it and goes with the view.
    g_signal_connect_data(widget, "permission-request", G_CALLBACK(on_permission), handlers, free_handlers,
                          GConnectFlags(0));
    g_signal_connect(widget, "context-menu", G_CALLBACK(on_context_menu), handlers);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(on_button_press), handlers);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(on_button_release), handlers);
  }

  std::optional<HistoryAbility> history_ability(WebView& view) override {
    WebKitWebView* widget = widget_of(view);
    if (widget == nullptr) return std::nullopt;
    return HistoryAbility{webkit_web_view_can_go_back(widget) != FALSE,
                          webkit_web_view_can_go_forward(widget) != FALSE};
  }

  Status run_editing_command(WebView& view, EditingCommand command) override {
    WebKitWebView* widget = widget_of(view);
    if (widget == nullptr) return std::unexpected(PlatformError::failure("not a view of this backend"));
    // The engine reports nothing back, so success means only that the command was sent.
    webkit_web_view_execute_editing_command(widget, editing_name(command));
    return {};
  }

  Status open_inspector(WebView& view) override {
    WebKitWebView* widget = widget_of(view);
    if (widget == nullptr) return std::unexpected(PlatformError::failure("not a view of this backend"));
    // The tools need the view's developer extras; ordinary tabs start without.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(widget), TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(widget);
    if (inspector == nullptr) return std::unexpected(PlatformError::failure("the view has no inspector"));
    webkit_web_inspector_show(inspector);
    return {};
  }

  Status show_print_dialog(WebView& view) override {
    WebKitWebView* widget = widget_of(view);
    if (widget == nullptr) return std::unexpected(PlatformError::failure("not a view of this backend"));
    WebKitPrintOperation* operation = webkit_print_operation_new(widget);
    if (operation == nullptr) return std::unexpected(PlatformError::failure("no print operation"));
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(widget));
    // gtk_widget_get_toplevel returns the topmost widget even when that is no window, for instance
    // while the view is not placed in one; the dialog then has no parent.
    GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    {
      // The dialog runs its own loop: the App's events wait until it closes.
      system::NestedLoopGuard nested;
      (void)webkit_print_operation_run_dialog(operation, parent);
    }
    g_object_unref(operation);
    return {};
  }

  // `done` is called once: at once, inside this call, when there is no document, otherwise later
  // from the main loop with the text or an error.
  void main_resource_source(WebView& view, SourceCallback done) override {
    WebKitWebView* widget = widget_of(view);
    WebKitWebResource* resource = widget != nullptr ? webkit_web_view_get_main_resource(widget) : nullptr;
    if (resource == nullptr) return done(std::unexpected(std::string("the page has no document")));
    webkit_web_resource_get_data(resource, nullptr, on_resource_data, new SourceCallback(std::move(done)));
  }

  Status set_view_proxy(WebView& view, const ProxySettings& proxy) override {
    WebKitWebView* widget = widget_of(view);
    if (widget == nullptr) return std::unexpected(PlatformError::failure("not a view of this backend"));
    // The proxy is set on the data manager, so it holds for all views that share this manager.
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(widget);
    if (data == nullptr) return std::unexpected(PlatformError::failure("the view has no data manager"));
    // A null-terminated array of borrowed pointers: two hosts give three entries. The strings stay
    // in `proxy`, which outlives the call that copies them.
    std::vector<const gchar*> ignore;
    for (const auto& host : proxy.ignore_hosts) ignore.push_back(host.c_str());
    ignore.push_back(nullptr);
    WebKitNetworkProxySettings* settings =
        webkit_network_proxy_settings_new(proxy.url.c_str(), proxy.ignore_hosts.empty() ? nullptr : ignore.data());
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    // The manager does not take over the settings, so they are freed here.
    webkit_network_proxy_settings_free(settings);
    return {};
  }
};

}  // namespace

void install_gtk_view_extras() {
  (void)install_view_extras(std::make_unique<GtkViewExtras>());
  // Page dialogs are a separate registration; installing them here means that callers need this
  // one function for both.
  install_gtk_page_dialogs();
}

}  // namespace lumra::platform::gtk
