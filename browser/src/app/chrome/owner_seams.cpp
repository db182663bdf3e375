#include "app/chrome/owner_seams.hpp"

namespace lumra::app::chrome::seams {

// Mute comes with web-view re-creation and media sites.
void toggle_tab_mute(ChromeContext&, std::uint64_t) {}
// Unloading comes with the Memory Saver; until then no tab is unloaded.
void unload_inactive_tabs(ChromeContext&) {}
bool is_discardable(ChromeContext&, std::size_t) { return false; }
bool discard_tab(ChromeContext&, std::size_t) { return false; }
std::string keep_awake_reason(ChromeContext&, std::size_t) { return {}; }

}  // namespace lumra::app::chrome::seams
