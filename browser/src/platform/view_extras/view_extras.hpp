#pragma once

// Engine requests of a tab's web view that the web-view host does not carry:
// permission prompts and context menus, plus the network proxy of one view.
// A backend registers its ViewExtras once at start (install_view_extras);
// until then every call is a no-op that reports "unsupported".

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.hpp"
#include "platform/web_view.hpp"

namespace lumra::platform {

enum class PermissionKind {
  unknown,
  microphone,
  camera,
  geolocation,
  notifications,
  multiple_downloads,
  clipboard_read,
  other,
};

// One request; a camera-and-microphone prompt lists both kinds.
struct PermissionRequest {
  std::vector<PermissionKind> kinds{};
  std::string url{};  // the requesting page's address, empty when unknown
};

// What is under the pointer, by the kinds the core's menu knows:
// 0 page, 1 image, 2 selected text, 3 audio, 4 video.
struct ContextMenuRequest {
  std::int32_t x = 0;  // view coordinates, logical pixels
  std::int32_t y = 0;
  std::int32_t kind = 0;
  bool editable = false;
  std::optional<std::string> link{};
  std::optional<std::string> source{};
  std::optional<std::string> selection{};
  std::string page_url{};
};

// A press of the right button that was held back and moved before its
// release: how far the pointer went, in logical pixels.
struct RightDrag {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

struct ViewRequestEvents {
  // Answers every permission request: true allows it. Without a handler the
  // engine denies.
  std::function<bool(const PermissionRequest&)> on_permission{};
  // True suppresses the engine's own menu.
  std::function<bool(const ContextMenuRequest&)> on_context_menu{};
  // Asked at each press of the right button: true holds the press back
  // from the page until the button is released, so that a drag with it can
  // be told from a click (the engine would open its menu at the press).
  std::function<bool()> hold_right_press{};
  // A held press, at its release: true takes the drag as the browser's own;
  // false gives the page the press and the release as one click.
  std::function<bool(const RightDrag&)> on_right_drag{};
};

// A proxy for everything one view loads ("socks5://127.0.0.1:9050",
// "http://proxy:3128").
struct ProxySettings {
  std::string url{};
  std::vector<std::string> ignore_hosts{};
  friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

// The engine's own editing commands, run on the focused element of a page.
enum class EditingCommand { cut, copy, paste, select_all, undo, redo, delete_selection };

// Whether a view's history has an entry behind or ahead of the current one.
struct HistoryAbility {
  bool back = false;
  bool forward = false;
};

// The bytes of the page's main document as the server sent them.
using SourceCallback = std::function<void(std::expected<std::string, std::string>)>;

class ViewExtras {
 public:
  virtual ~ViewExtras() = default;
  // The handlers live as long as the view.
  virtual void attach_requests(WebView& view, ViewRequestEvents events) = 0;
  // Sets the proxy of the data the view loads with: its route's data for an
  // ordinary view, its own for an ephemeral (private) one, which does not
  // inherit the route's proxy. Call before the view loads its first page.
  [[nodiscard]] virtual Status set_view_proxy(WebView& view, const ProxySettings& proxy) = 0;

  // The page context menu's actions. A backend without them reports
  // "unsupported" (the menu then shows its status text).
  [[nodiscard]] virtual std::optional<HistoryAbility> history_ability(WebView& view);
  [[nodiscard]] virtual Status run_editing_command(WebView& view, EditingCommand command);
  // The developer tools window of the view.
  [[nodiscard]] virtual Status open_inspector(WebView& view);
  // The system's print dialog for the view's page.
  [[nodiscard]] virtual Status show_print_dialog(WebView& view);
  // `done` runs once on the main thread, possibly before the call returns.
  virtual void main_resource_source(WebView& view, SourceCallback done);
};

// The registered backend; a no-op one that reports "unsupported" until a
// backend is installed. Main thread only.
ViewExtras& view_extras();
// Replaces the registered backend (nullptr restores the no-op one) and
// returns the previous one.
std::unique_ptr<ViewExtras> install_view_extras(std::unique_ptr<ViewExtras> extras);

}  // namespace lumra::platform
