#include "app/chrome/owner_seams.hpp"

namespace lumra::app::chrome::seams {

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
void bookmarks_command(ChromeContext&, const ChromeCommand&) {}
// set, toggle (the switch's setting flipped), resets and looks.
void settings_command(ChromeContext&, const ChromeCommand&) {}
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

// Mute comes with web-view re-creation and media sites.
void toggle_tab_mute(ChromeContext&, std::uint64_t) {}
// Unloading comes with the Memory Saver; until then no tab is unloaded.
void unload_inactive_tabs(ChromeContext&) {}
bool is_discardable(ChromeContext&, std::size_t) { return false; }
bool discard_tab(ChromeContext&, std::size_t) { return false; }
std::string keep_awake_reason(ChromeContext&, std::size_t) { return {}; }

}  // namespace lumra::app::chrome::seams
