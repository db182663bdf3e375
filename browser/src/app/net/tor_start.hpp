#pragma once

// Tor in the running program: the start on a worker thread, its answer on
// the main thread, and the private Tor window.

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.hpp"

namespace lumra::app::net {

// The Tor program for the configured path, as the "check" action finds it.
[[nodiscard]] std::optional<std::filesystem::path> find_tor_program(const std::string& configured_path);
// Where Tor keeps its state: "tor-data" in the profile's folder (a private
// session's is removed when its Tor ends).
[[nodiscard]] std::filesystem::path tor_data_dir(const App& app);

// Reuses a running Tor, else starts one; a start still running is called off.
void start_tor(App& app);
// Ends the Tor child and calls off a start in flight.
void stop_tor(App& app);
// The program's end: the running Tor and every start in flight end, their
// workers waited for, before the profile's folder may go.
void end_tor(App& app);
// The answer of a start: the newest start's success puts the bridge on Tor
// while the route is still "tor"; anything else ends its child unused.
void on_tor_result(App& app, TorResult& result);

void set_tor_country(App& app, const std::string& value);
void set_tor_path(App& app, const std::string& path);
void open_private_tor_window(App& app);

}  // namespace lumra::app::net
