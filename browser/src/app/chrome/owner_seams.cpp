#include "app/chrome/owner_seams.hpp"

#include "app/bookmark_cmds/bookmark_cmds.hpp"

namespace lumra::app::chrome::seams {
namespace {

// The bookmark commands over the dispatcher's tabs and store.
class ContextBookmarkHost final : public bookmark_cmds::BookmarkHost {
 public:
  explicit ContextBookmarkHost(ChromeContext& ctx) : ctx_(ctx) {}
  storage::Store& store() override { return ctx_.env.store(); }
  std::optional<bookmark_cmds::ActivePage> active_page() override {
    const tabs::TabsState& state = ctx_.tabs.state;
    if (state.active >= state.list.size()) return std::nullopt;
    return bookmark_cmds::ActivePage{state.list[state.active].url, state.list[state.active].title};
  }
  void set_status(std::string text) override { ctx_.tabs.host.status_text() = std::move(text); }
  void save() override { ctx_.env.save_store(); }
  void push() override { ctx_.tabs.host.push(); }

 private:
  ChromeContext& ctx_;
};

}  // namespace

// The UI bridge marks its document ready and closes panels.
void bridge_command(ChromeContext&, const ChromeCommand&) {}
// Reader mode, find, copying, translation, the QR code and zoom.
void page_tools_command(ChromeContext&, const ChromeCommand&) {}
// Screenshots and page saving.
void capture_command(ChromeContext&, const ChromeCommand&) {}
// Window buttons, focus moves and quitting.
void window_command(ChromeContext&, const ChromeCommand&) {}
// Side panels, menus and the overlay rectangles the layout keeps visible.
void panels_command(ChromeContext&, const ChromeCommand&) {}
void context_menu_command(ChromeContext&, const ChromeCommand&) {}
void split_command(ChromeContext&, const ChromeCommand&) {}
void workspaces_command(ChromeContext&, const ChromeCommand&) {}
void tab_sets_command(ChromeContext&, const ChromeCommand&) {}

void bookmarks_command(ChromeContext& ctx, const ChromeCommand& c) {
  ContextBookmarkHost host(ctx);
  if (c.name == "bookmark") {
    bookmark_cmds::toggle_active_bookmark(host);
  } else if (c.name == "delBookmark") {
    bookmark_cmds::delete_bookmark(host, c.text("url"));
  } else if (c.name == "editBookmark") {
    const std::string url = c.text("url").value_or("");
    bookmark_cmds::edit_bookmark(host, url, c.text("newUrl").value_or(url), c.text("title").value_or(""));
  } else if (c.name == "reorderBookmark") {
    bookmark_cmds::reorder_bookmark(host, c.text("from").value_or(""), c.text("to").value_or(""));
  }
}

// "set" through the environment; the App's binding runs toggles and resets
// itself, and the looks come with the theme commands.
void settings_command(ChromeContext& ctx, const ChromeCommand& c) {
  if (c.name == "set") ctx.env.apply_setting(c.text("key").value_or(""), c.json("value").value_or("null"));
}
void profiles_command(ChromeContext&, const ChromeCommand&) {}
void update_command(ChromeContext&, const ChromeCommand&) {}
void vault_command(ChromeContext&, const ChromeCommand&) {}
void privacy_command(ChromeContext&, const ChromeCommand&) {}
void adblock_command(ChromeContext&, const ChromeCommand&) {}
void userscripts_command(ChromeContext&, const ChromeCommand&) {}
void catalog_command(ChromeContext&, const ChromeCommand&) {}
void network_command(ChromeContext&, const ChromeCommand&) {}
void imports_command(ChromeContext&, const ChromeCommand&) {}
void ai_command(ChromeContext&, const ChromeCommand&) {}
void downloads_command(ChromeContext&, const ChromeCommand&) {}

}  // namespace lumra::app::chrome::seams
