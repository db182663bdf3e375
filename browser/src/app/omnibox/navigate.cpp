#include "app/omnibox/navigate.hpp"

#include <cstdint>
#include <utility>

#include "app/tabs/activate.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/layout.hpp"
#include "app/tabs/open.hpp"
#include "app/tabs/tab_list.hpp"
#include "search/address_input.hpp"

namespace lumra::app::omnibox {
namespace {

bool shows_new_tab_page(const tabs::Tab& tab) { return tab.url.empty() || tab.url == search::kNewTabAddress; }

void finish(tabs::Tabs& t) {
  tabs::relayout(t);
  t.host.push();
}

// The address must change route: a music site to the music proxy, or an
// ordinary site out of a music-proxy tab. True when a new tab took it.
bool opened_on_other_route(tabs::Tabs& t, const std::string& address) {
  const tabs::Tab* active = tabs::active_tab(t.state);
  const bool music_site = t.host.is_music_site(address);
  const bool proxy_ready = t.host.settings().proxy_on && t.host.music_proxy_ready();
  bool via_proxy = false;
  bool is_private = false;
  if (music_site && proxy_ready && (!active || (!active->music_proxy && !active->is_private))) {
    via_proxy = true;
  } else if (!music_site && active && active->music_proxy && !address.starts_with(search::kInternalScheme)) {
    is_private = active->is_private;
  } else {
    return false;
  }
  const std::optional<std::uint64_t> old_id =
      active && shows_new_tab_page(*active) ? std::optional(active->id) : std::nullopt;
  (void)tabs::new_tab_full(t, address, true, via_proxy, false, is_private);
  if (old_id) tabs::close_tab(t, *old_id);
  return true;
}

void load_in_active(tabs::Tabs& t, const std::string& address) {
  if (!tabs::has_active(t.state)) return;
  const std::size_t index = t.state.active;
  tabs::wake_tab(t, index);
  tabs::Tab& tab = t.state.list[index];
  tab.search_query.reset();
  tab.loading = true;
  if (address == search::kNewTabAddress) {
    tab.internal = true;
    if (!tab.webview) return;
    tab.url = address;
    tab.title = tabs::kNewTabTitle;
    tab.webview->load_html(t.host.new_tab_html(), address);
    return;
  }
  // Only the lower-case scheme marks an internal page; url and title
  // follow from the view's own handlers.
  tab.internal = address.starts_with(search::kInternalScheme);
  if (tab.webview) tab.webview->navigate(address);
}

}  // namespace

void navigate_address(tabs::Tabs& t, NavigationHost& host, std::string_view input) {
  t.host.open_panel().reset();
  host.forget_warning_page();
  const std::string& homepage = t.host.settings().homepage;
  const search::AddressTarget target = search::normalize_address(homepage, input);
  const tabs::Tab* active = tabs::active_tab(t.state);
  if (t.state.pane_focused && active && active->right_pane) {
    // The pane has no results page of its own: searches always go out.
    host.navigate_right_pane(target.is_search() ? search::pane_search_address(target.text) : target.text);
    return;
  }
  if (target.is_search()) {
    tabs::relayout(t);
    t.host.show_search_page(t.state.active, target.text);
    return;
  }
  if (!opened_on_other_route(t, target.text)) load_in_active(t, target.text);
  finish(t);
}

void run_pending_navigation(tabs::Tabs& t, NavigationHost& host) {
  std::optional<std::string> address = std::exchange(host.pending_address(), std::nullopt);
  if (address) navigate_address(t, host, *address);
}

}  // namespace lumra::app::omnibox
