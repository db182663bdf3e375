#pragma once

// What the dispatcher and its rows reach beyond the tab operations. The App
// binds it to its own members; tests bind it to records.

#include <string_view>

#include "app/omnibox/navigate.hpp"
#include "app/session/session.hpp"
#include "app/tabs/tabs_host.hpp"
#include "storage/store.hpp"

namespace lumra::app::chrome {

class ChromeEnv : public omnibox::NavigationHost {
 public:
  // The running profile's store: the saved session, the settings lists.
  virtual storage::Store& store() = 0;
  virtual void save_store() = 0;
  // The tabs kept from an unclean exit.
  virtual session::Rescue& rescue() = 0;
  // The user answered the recovery offer: its tabs and their file go.
  virtual void answer_rescue() = 0;
  // One setting by its UI name, the value as JSON text.
  virtual void apply_setting(std::string_view key, std::string_view value_json) = 0;
};

struct ChromeContext {
  tabs::Tabs tabs;
  ChromeEnv& env;
};

}  // namespace lumra::app::chrome
