#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/env_config.hpp"

namespace lumra::entry {

struct RunInputs {
  std::string profile_id;
  base::EnvConfig env;
  // The command line's addresses that accept_cli_url kept, in order.
  std::vector<std::string> addresses;
  // "--test-driver <socket>": our own end-to-end tests drive the program.
  // Read only by builds with test hooks (LUMRA_TEST_HOOKS).
  std::optional<std::filesystem::path> test_driver;
  // "--update-feed <address>", honoured only with the test driver.
  std::optional<std::string> update_feed;
  // "--search-base <address>": every search engine's result pages from there, likewise.
  std::optional<std::string> search_base;
  // "--adblock-source <address>": the rules and filter-list downloads go there, likewise.
  std::optional<std::string> adblock_source;
  // "--translate-base <address>": translations are opened there, likewise.
  std::optional<std::string> translate_base;
  // "--pam-config <folder>": the user confirmation reads its PAM service
  // file from there instead of /etc/pam.d, likewise.
  std::optional<std::filesystem::path> pam_config{};
};

// The start-up sequence: run marker, profile load, browser arguments, event
// loop, window, App, first tabs, watchdog, then the loop until the run ends.
// Returns the exit status (0 after an orderly end).
int run(const RunInputs& inputs);

// The driver options of the argument list (absent unless given). A build
// without test hooks knows no such options and leaves `inputs` as it is.
void read_test_options(const std::vector<std::string>& args, RunInputs& inputs);

}  // namespace lumra::entry
