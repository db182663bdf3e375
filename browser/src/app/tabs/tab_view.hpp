#pragma once

// Making a tab's own web view: the page (an address or the new-tab page),
// its colour, bounds, route and page script, shared by opening and waking.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::tabs {

struct TabPage {
  bool new_tab_page = false;  // shows the new-tab page's HTML
  std::string url{};          // the address otherwise
};

// The page an address shows: the new-tab page for "" and "lumra://newtab".
[[nodiscard]] TabPage page_for(const std::string& address);

[[nodiscard]] std::expected<std::unique_ptr<platform::WebView>, std::string> create_tab_view(
    Tabs& t, std::uint64_t id, bool is_private, bool music_proxy, const TabPage& page);

}  // namespace lumra::app::tabs
