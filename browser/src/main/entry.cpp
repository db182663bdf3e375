#include "main/entry.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/env_config.hpp"
#include "base/log.hpp"
#include "base/log_panic.hpp"
#include "base/time.hpp"
#include "base/version.hpp"
#include "main/command_line.hpp"
#include "main/engine_check.hpp"
#include "main/guest_cleanup.hpp"
#include "main/instance/process_handoff.hpp"
#include "main/instance/process_instance.hpp"
#include "main/run.hpp"
#include "main/single_instance.hpp"
#include "storage/data_dir.hpp"
#include "storage/guest_dir.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::entry {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogsFolder = "logs";
constexpr std::string_view kLogFile = "lumra.log";

std::string product_and_version() { return std::string(kProductName) + " " + kVersion; }

// The guest session's private temporary folder, in the first instance only;
// leftovers of earlier guest sessions go at the same time. A plain guest
// session and a private Tor session have separate claims and may run side
// by side; while the other one runs, its folder is no leftover, so the sweep
// waits for a later start.
void start_guest_folder(const base::EnvConfig& env, bool private_tor) {
  const fs::path temp = storage::system_temp_dir(env);
  auto dir = storage::create_guest_dir(temp, ::getpid(), base::unix_millis());
  if (!dir) return;  // the session then logs into the data directory
  storage::set_guest_dir(*dir);
  if (!instance::other_guest_session_running(temp, private_tor)) storage::sweep_guest_leftovers(temp, *dir);
}

// GUEST_DIR when set, else the data directory.
fs::path base_folder(const base::EnvConfig& env) {
  if (auto guest = storage::guest_dir()) return *guest;
  return storage::resolve_data_dir(env);
}

// Creates base/logs, sets LOG_PATH, rotates the file and installs the panic
// hook. When the folder cannot be made the log stays unset for the whole
// process and no hook is installed.
std::optional<fs::path> open_log(const fs::path& folder) {
  const fs::path logs = folder / kLogsFolder;
  if (!storage::create_private_dirs(logs)) return std::nullopt;
  const fs::path log = logs / kLogFile;
  base::set_log_path(log);
  base::rotate_log(log);
  base::install_panic_hook();
  return log;
}

void write_start_lines(const base::EnvConfig& env, const std::optional<fs::path>& log) {
  log_info(product_and_version() + " запущен, pid " + std::to_string(::getpid()));
  log_info("профиль: " + base_folder(env).string());
  log_info("лог: " + (log ? log->string() : std::string()));
}

}  // namespace

int main_entry(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  base::EnvConfig env = base::read_env_config();
  const CommandLine line = parse_command_line(args);

  if (line.cleanup_mode) {
    if (line.cleanup_folder) (void)cleanup_guest_mode(*line.cleanup_folder, storage::system_temp_dir(env));
    return 0;
  }

  if (line.private_tor) {
    // No thread exists yet, so setting the variable is safe here; programs
    // this process starts later (its own copies, Tor) inherit it, and the
    // App reads it from the config value.
    env.lumra_private_tor = "1";
    ::setenv("LUMRA_PRIVATE_TOR", "1", 1);
  }
  base::set_process_env(env);

  // A guest session's data lives in the temporary folder, any other in the
  // data directory; the claim names that place with the profile.
  const fs::path home = line.guest ? storage::system_temp_dir(env) : storage::data_dir_path(env);
  const InstanceClaim claim = acquire_instance(home, line.profile_id, line.private_tor);
  if (line.guest && claim.first_instance) start_guest_folder(env, line.private_tor);

  const std::optional<fs::path> log = open_log(base_folder(env));
  if (claim.first_instance) write_start_lines(env, log);
  if (line.invalid_profile) {
    log_warn("--profile: недопустимый id (разрешены буквы, цифры, _ и -), открыт профиль по умолчанию");
  }

  if (!claim.first_instance) {
    const bool handed_over = hand_over_to_running_instance(claim, line.profile_id, line.addresses);
    log_warn("второй экземпляр профиля " + line.profile_id + ": ссылка передана=" + (handed_over ? "true" : "false") +
             ", показано открытое окно, выход");
    return 0;
  }

  log_info("профиль: " + line.profile_id);
  // Second starts of this profile are answered from here on; their address
  // is taken once the start-up has bound the loop and the window.
  if (auto handoff = instance::start_process_handoff(&accept_cli_url, write_log_line); !handoff) {
    log_warn("передача ссылок вторым запуском не работает: " + handoff.error());
  }
  // Each non-default profile groups its windows separately in the task bar
  // through the window's application id, which the window sets.

  const EngineCheck engine = check_engine();
  if (!engine.report.empty()) log_info(engine.report);
  if (!engine.found) {
    storage::cleanup_guest_dir();
    return 0;
  }
  RunInputs inputs{line.profile_id, env, line.addresses, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  read_test_options(args, inputs);
  return run(inputs);
}

}  // namespace lumra::entry
