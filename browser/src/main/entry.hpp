#pragma once

namespace lumra::entry {

// The browser's first code: command line, profile choice, log, then run().
int main_entry(int argc, char** argv);

}  // namespace lumra::entry
