#include "app/settings_cmds/binding/later_features.hpp"

namespace lumra::app::settings_cmds::later {

// The rules updater lands with ad blocking's rules download.
void start_rules_check(App&) {}

}  // namespace lumra::app::settings_cmds::later
