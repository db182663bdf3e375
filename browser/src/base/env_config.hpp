#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumra::base {

// The environment variables the program reads, taken once at start-up by
// the entry before any thread exists and passed down from there. Nothing
// calls getenv later, and nothing calls setenv once threads run, so readers
// on any thread see one consistent picture. Each member is the raw value:
// absent when the variable is unset, possibly empty when it is set empty,
// because several features tell "set empty" from "unset".
struct EnvConfig {
  // The program's own switches.
  std::optional<std::string> lumra_data_dir;         // base folder of the data directory
  std::optional<std::string> lumra_private_tor;      // "1" in a private Tor session
  std::optional<std::string> lumra_startup_trace;    // any value: start-up trace on
  std::optional<std::string> lumra_perf_trace;       // any value: store-loading trace on
  std::optional<std::string> lumra_cdp_port;         // remote debugging port
  std::optional<std::string> fenik_cdp_port;         // its earlier name
  std::optional<std::string> lumra_tor;              // a tor program path
  std::optional<std::string> lumra_tor_bootstrap_secs;
  std::optional<std::string> lumra_tor_https_proxy;

  // The system's folders (the home folder falls back to the password
  // database when HOME is unset).
  std::optional<std::string> home;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> xdg_cache_home;
  std::optional<std::string> xdg_runtime_dir;
  std::optional<std::string> tmpdir;

  bool startup_trace_on() const { return lumra_startup_trace.has_value(); }
  bool perf_trace_on() const { return lumra_perf_trace.has_value(); }
  bool private_tor() const { return lumra_private_tor == "1"; }
};

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Builds the record from a lookup function (tests pass a map).
[[nodiscard]] EnvConfig env_config_from(const EnvLookup& lookup);

// Reads the process environment. Call on the main thread before any other
// thread starts.
[[nodiscard]] EnvConfig read_env_config();

// The process-wide copy: set once by the entry; until then (in tests, or in
// a helper process) the first call reads the environment itself.
bool set_process_env(EnvConfig env);
[[nodiscard]] const EnvConfig& process_env();

}  // namespace lumra::base
