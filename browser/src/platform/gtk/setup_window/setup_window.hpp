#pragma once

// The setup window of lumra-setup, in GTK 3; no GTK types in this header.

#include <string>

#include "setup/installer.hpp"

namespace lumra::platform::gtk::setup_window {

// False when there is no display to show anything on.
bool init_gui(int& argc, char**& argv);

// A modal message with the caption "LUMRA", waited for.
void show_message(const std::string& text);

// Runs the window until Install (with `state.install_confirmed` set),
// Cancel or closing. False when the window could not be created.
bool run_setup_window(setup::SetupState& state, const setup::SetupEnv& env);

}  // namespace lumra::platform::gtk::setup_window
