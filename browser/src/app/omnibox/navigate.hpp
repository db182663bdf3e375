#pragma once

// Typed text carried out: an address loads in the active tab (or in a new
// tab when it must change between the music-proxy route and the ordinary
// one), a search shows the built-in results page, and with the split-view
// pane focused everything goes to the pane.

#include <optional>
#include <string>
#include <string_view>

#include "app/tabs/tabs_host.hpp"

namespace lumra::app::omnibox {

// What navigation needs beyond the tab operations.
class NavigationHost {
 public:
  virtual ~NavigationHost() = default;
  // Forgets the tab that last showed the dangerous-site warning page.
  virtual void forget_warning_page() = 0;
  // Loads `address` in the active tab's right pane.
  virtual void navigate_right_pane(const std::string& address) = 0;
  // An address held until the private Tor route is ready.
  virtual std::optional<std::string>& pending_address() = 0;
};

void navigate_address(tabs::Tabs& t, NavigationHost& host, std::string_view input);

// Takes the waiting address, if any, and navigates to it.
void run_pending_navigation(tabs::Tabs& t, NavigationHost& host);

}  // namespace lumra::app::omnibox
