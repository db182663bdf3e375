#pragma once

#include <string>

#include "base/env_config.hpp"

namespace lumra::entry {

// The start-up sequence that takes the profile from here to
// the event loop: run marker, profile load, window, App, first tabs. The
// entry calls it last, in the first instance, with the chosen profile id and
// the environment read at start. Until the window and the event loop exist
// it logs that there is no window to open, ends the run (a guest folder is
// deleted) and returns exit status 0.
int run(const std::string& profile_id, const base::EnvConfig& env);

}  // namespace lumra::entry
