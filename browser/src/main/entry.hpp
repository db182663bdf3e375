#pragma once

namespace lumra::entry {

// The browser's first code, on the main thread before any other thread
// exists: guest clean-up mode, command line, profile choice, single
// instance, guest folder, data directory, log with rotation and panic hook,
// start lines, engine check, then run(). Returns the exit status.
int main_entry(int argc, char** argv);

}  // namespace lumra::entry
