/*
 * Collects environment variables into one EnvConfig and keeps a process-wide copy. env_config_from
 * only stores what the lookup returns, so it works on other sources than the real environment;
 * read_env_config runs it over getenv and adds the home fallback. process_env reads the
 * environment itself when no copy is stored yet, so set_process_env belongs before the first call
 * to it.
 */
#include "base/env_config.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/once_slot.hpp"

namespace lumra::base {
namespace {

OnceSlot<EnvConfig> g_process_env;

std::optional<std::string> getenv_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied because getenv's pointer may stop being valid once the environment changes. A variable
  // set empty gives an empty string, not nullopt.
  return std::string(value);
}

// HOME is the user's choice; the password database is the fallback for a
// process started without it (as from some service managers).
std::optional<std::string> home_from_passwd() {
  // getpwuid returns storage that later calls may overwrite, so the folder is copied out.
  const passwd* entry = getpwuid(geteuid());
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') return std::nullopt;
  return std::string(entry->pw_dir);
}

}  // namespace

EnvConfig env_config_from(const EnvLookup& lookup) {
  EnvConfig env;
  env.lumra_data_dir = lookup("LUMRA_DATA_DIR");
  env.lumra_private_tor = lookup("LUMRA_PRIVATE_TOR");
  env.lumra_startup_trace = lookup("LUMRA_STARTUP_TRACE");
  env.lumra_perf_trace = lookup("LUMRA_PERF_TRACE");
  env.lumra_cdp_port = lookup("LUMRA_CDP_PORT");
  env.fenik_cdp_port = lookup("FENIK_CDP_PORT");
  env.lumra_tor = lookup("LUMRA_TOR");
  env.lumra_tor_bootstrap_secs = lookup("LUMRA_TOR_BOOTSTRAP_SECS");
  env.lumra_tor_https_proxy = lookup("LUMRA_TOR_HTTPS_PROXY");
  env.home = lookup("HOME");
  env.xdg_data_home = lookup("XDG_DATA_HOME");
  env.xdg_cache_home = lookup("XDG_CACHE_HOME");
  env.xdg_runtime_dir = lookup("XDG_RUNTIME_DIR");
  env.tmpdir = lookup("TMPDIR");
  return env;
}

EnvConfig read_env_config() {
  EnvConfig env = env_config_from(getenv_value);
  // An empty HOME counts as unset here. The fallback is not part of env_config_from, so a record
  // built from a test's lookup keeps its home as given.
  if (!env.home || env.home->empty()) env.home = home_from_passwd();
  return env;
}

bool set_process_env(EnvConfig env) { return g_process_env.set(std::move(env)); }

const EnvConfig& process_env() {
  if (const EnvConfig* env = g_process_env.get()) return *env;
  g_process_env.set(read_env_config());
  return *g_process_env.get();
}

}  // namespace lumra::base
