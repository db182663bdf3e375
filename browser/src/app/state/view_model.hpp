#pragma once

// The view model: one JSON object, rebuilt whole from the App on every push,
// that the UI page's window.render merges into what it shows. Objects keep
// their members sorted by name at every level.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/app.hpp"
#include "app/state/bridge_state.hpp"
#include "app/state/list_pages.hpp"

namespace lumra::app::state {

// Which of the three long lists go into this object.
struct ListFlags {
  bool history = true;
  bool bookmarks = true;
  bool downloads = true;
  bool vault = true;  // the open vault's entries
  // The shortcut table's combinations: they never change within a run, so
  // only a page that may not have them yet gets them.
  bool keys = true;
  // The open panel's rows to send, as the push found them changed; none:
  // the page keeps what it has (a closed panel shows nothing).
  const ListPage* bookmark_page = nullptr;
  const ListPage* history_page = nullptr;
  const ListPage* address_marks = nullptr;
};

// Builds the object. Its one write outside the result is the context-menu
// style cell (the "firefox" UI style uses the browser's own menu).
[[nodiscard]] nlohmann::json build_ui_state(App& app, const BridgeState& bridge, ListFlags flags);
// The same object as compact text, appended to `out`: what the UI push
// sends. The long lists are written as text directly, the cost of a push.
void append_ui_state(App& app, const BridgeState& bridge, ListFlags flags, std::string& out);

// Password strength: score 0..4 and its reason text.
struct PasswordRating {
  std::uint64_t score = 0;
  std::string reason{};
};
[[nodiscard]] PasswordRating rate_password(std::string_view password);

}  // namespace lumra::app::state
