#pragma once

// What the bookmark commands reach: the running profile's store, the page
// of the active tab, the status text, saving and the UI push.

#include <optional>
#include <string>

#include "storage/store.hpp"

namespace lumra::app::bookmark_cmds {

struct ActivePage {
  std::string url;
  std::string title;
};

class BookmarkHost {
 public:
  virtual ~BookmarkHost() = default;
  virtual storage::Store& store() = 0;
  // The active tab's page; nothing without an active tab.
  [[nodiscard]] virtual std::optional<ActivePage> active_page() = 0;
  virtual void set_status(std::string text) = 0;
  virtual void save() = 0;
  virtual void push() = 0;
};

}  // namespace lumra::app::bookmark_cmds
