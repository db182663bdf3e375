#pragma once

// TabsHost over the App. Routes: the profile's own for direct views; one
// per private-network bridge port; one for the music proxy. Each proxied
// view gets its route's proxy before it loads.

#include <string>

#include "app/app.hpp"
#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

// The route of the private network's state: direct, its bridge, or (a
// private Tor session without a bridge yet) a proxy that reaches nothing.
[[nodiscard]] RouteChoice vpn_route_choice(const vpn::VpnState& vpn, const std::string& default_route);

class AppTabsHost final : public TabsHost {
 public:
  // `state` is the App's tab state; the host writes sessions from it.
  AppTabsHost(App& app, TabsState& state) : app_(app), state_(state) {}

  platform::Window& window() override;
  platform::WebView* chrome_view() override;
  const settings::Settings& settings() override;
  const base::Clock& clock() override;
  const EventProxy& proxy() override;
  const Sender<AppEvent>& page_sender() override;
  std::string& status_text() override;
  std::optional<std::string>& open_panel() override;
  bool& context_menu_open() override;
  void push() override;
  void save_session() override;
  void trace(std::string_view line) override;
  std::string new_tab_html() override;
  void show_search_page(std::size_t index, const std::string& query) override;
  std::string probe_script() override;
  std::vector<platform::DocumentScript> page_scripts(bool is_private) override;
  SiteChecks site_checks() override;
  bool music_proxy_ready() override;
  bool is_music_site(const std::string& url) override;
  RouteChoice tab_route(bool music_proxy) override;
  void tab_closing(std::uint64_t id) override;
  std::optional<std::uint64_t>& download_bubble() override;
  bool tab_has_active_download(std::uint64_t tab_id) override;
  void count_discard(double mem_mb) override;
  double sample_memory_mb() override;
  void measure_freed_memory(double mb_before) override;

 private:
  void ensure_route(const std::string& name, const std::string& folder);

  App& app_;
  TabsState& state_;
};

}  // namespace lumra::app::tabs
