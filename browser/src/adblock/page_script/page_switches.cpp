/*
 * Builds short scripts and runs them in an open view: the protection and gesture switches go to
 * the page world and then the isolated one, while the overlay flag is a global set in the isolated
 * world alone.
 */
#include "adblock/page_script/page_switches.hpp"

#include "adblock/page_script/page_script.hpp"

namespace lumra::adblock {

void push_page_switches(platform::WebView& view, bool protection, bool gestures) {
  const std::string script = site_protection_script(protection, gestures);
  view.run_script(script, platform::ScriptWorld::page);
  view.run_script(script, platform::ScriptWorld::isolated);
}

void push_page_overlay(platform::WebView& view, bool covered) {
  view.run_script(std::string("window.__lumraOverlay = ") + (covered ? "true" : "false") + ";",
                  platform::ScriptWorld::isolated);
}

}  // namespace lumra::adblock
