/*
 * Builds the web view for a tab's own page from the settings, route and scripts in force at the
 * time of the call. page_for sorts the address into new-tab page or plain address, and
 * create_tab_view fills one setup record from that and passes it to setup_tab_webview. The tab's
 * record is not touched: the caller gets the view or an error text and must store it.
 */
#include "app/tabs/tab_view.hpp"

#include "app/tabs/layout.hpp"
#include "app/tabs/webview_setup.hpp"
#include "settings/colors.hpp"

namespace lumra::app::tabs {

TabPage page_for(const std::string& address) {
  if (address.empty() || address == kNewTabUrl) return {true, {}};
  return {false, address};
}

std::expected<std::unique_ptr<platform::WebView>, std::string> create_tab_view(Tabs& t, std::uint64_t id,
                                                                               bool is_private, bool music_proxy,
                                                                               const TabPage& page) {
  const settings::Settings& st = t.host.settings();
  platform::WebViewHost& views = t.host.window().views();
  publish_request_rules(t.state, views);
  WebviewSetup setup{.parent = views,
                     .proxy = t.host.proxy(),
                     .page_sender = t.host.page_sender()};
  setup.route = t.host.tab_route(music_proxy);
  setup.is_private = is_private;
  setup.music_proxy = music_proxy;
  // Either html or url is set, not both, and the background colour follows that choice.
  if (page.new_tab_page) {
    setup.html = t.host.new_tab_html();
    setup.background = rgba_of(settings::page_bg_color(st).color.packed());
  } else {
    setup.url = page.url;
    setup.background = rgba_of(settings::window_bg_argb(st).packed());
  }
  setup.bounds = new_view_bounds(t);
  setup.init_script = t.host.page_scripts(is_private);
  setup.view_id = id;
  setup.cells = t.state.cells;
  setup.checks = t.host.site_checks();
  setup.clock = &t.host.clock();
  return setup_tab_webview(setup);
}

}  // namespace lumra::app::tabs
