#include "page_bridge.hpp"

#include <string>

#include "platform/bridge_names.hpp"

namespace lumra::web_extension {
namespace {

WebKitWebExtension* the_extension = nullptr;
WebKitScriptWorld* own_world = nullptr;  // the browser's isolated world

// What one frame's postMessage function knows about its sender.
struct FrameBridge {
  guint64 page_id;
  WebKitFrame* frame;  // a reference of ours
  bool privileged;
};

void free_bridge(gpointer data) {
  auto* bridge = static_cast<FrameBridge*>(data);
  g_object_unref(bridge->frame);
  delete bridge;
}

// The address of the document the frame shows, read in the browser's own
// world, where page scripts cannot redefine it. It changes only when a new
// document commits: a navigation that starts and then turns into a download
// (or fails) leaves it as it was, while the frame's own address already
// names the navigation's target.
std::string document_address(WebKitFrame* frame) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, own_world);
  if (context == nullptr) return {};
  JSCValue* value = jsc_context_evaluate(context, "document.URL", -1);
  std::string address;
  if (value != nullptr && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    if (text != nullptr) address = text;
    g_free(text);
  }
  if (value != nullptr) g_object_unref(value);
  g_object_unref(context);
  return address;
}

// The view receives (s sender address, s text, b main frame, b privileged).
void post_message(const char* text, gpointer data) {
  auto* bridge = static_cast<FrameBridge*>(data);
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, bridge->page_id);
  if (page == nullptr) return;
  const std::string sender = document_address(bridge->frame);
  GVariant* params = g_variant_new("(ssbb)", sender.c_str(), text != nullptr ? text : "",
                                   webkit_frame_is_main_frame(bridge->frame), bridge->privileged);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(platform::bridge::kPageMessage, params), nullptr,
                                       nullptr, nullptr);
}

void define_fixed(JSCValue* object, const char* name, JSCValue* value) {
  // No flags: not writable, not configurable, not enumerable.
  jsc_value_object_define_property_data(object, name, JSCValuePropertyFlags(0), value);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer privileged) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* bridge = new FrameBridge{webkit_web_page_get_id(page), WEBKIT_FRAME(g_object_ref(frame)), privileged != nullptr};
  JSCValue* post = jsc_value_new_function(context, "postMessage", G_CALLBACK(post_message), bridge, free_bridge,
                                          G_TYPE_NONE, 1, G_TYPE_STRING);
  JSCValue* ipc = jsc_value_new_object(context, nullptr, nullptr);
  define_fixed(ipc, "postMessage", post);
  JSCValue* global = jsc_context_get_global_object(context);
  define_fixed(global, "ipc", ipc);
  g_object_unref(global);
  g_object_unref(ipc);
  g_object_unref(post);
  g_object_unref(context);
}

}  // namespace

void install_page_bridge(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  // The world lives as long as the web process.
  WebKitScriptWorld* isolated = webkit_script_world_new_with_name(platform::bridge::kIsolatedWorld);
  own_world = isolated;
  g_signal_connect(isolated, "window-object-cleared", G_CALLBACK(on_window_object_cleared), GINT_TO_POINTER(1));
}

}  // namespace lumra::web_extension
