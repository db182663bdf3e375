#pragma once

#include <cstdint>
#include <vector>

#include "storage/records.hpp"

namespace lumra::app::session {

// Tabs offered to "restoreSession" before the saved session: the tabs kept
// from an unclean exit, and tabs a backup merge added.
struct Rescue {
  std::vector<storage::SessionTab> tabs{};
  std::uint64_t active = 0;
  std::uint64_t count = 0;
  // Set from an unclean start until the user restores or dismisses its
  // tabs: until then the saved session and the open workspace are not
  // written over, so a second unclean exit still offers them.
  bool unanswered = false;
};

}  // namespace lumra::app::session
