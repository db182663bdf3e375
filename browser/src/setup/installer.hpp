#pragma once

// The installer's driver: the command line, the optional setup window, the
// install steps in their fixed order, and the uninstall.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "setup/options.hpp"
#include "setup/payload.hpp"
#include "setup/setup_env.hpp"
#include "setup/setup_strings.hpp"

namespace lumra::setup {

// What the setup window shows and changes.
struct SetupState {
  Language language = Language::russian;
  Theme theme = Theme::dark;
  std::string folder_text;
  std::optional<std::string> error;  // the window's error line
  bool agreement_accepted = false;
  bool install_confirmed = false;
};

// Install pressed with the typed folder: checks the agreement and the folder
// and, when both pass, keeps the folder and confirms. False leaves the
// message in `state.error`.
bool press_install(SetupState& state, std::string_view typed, const SetupEnv& env);

struct SetupUi {
  std::function<void(const std::string&)> message;
  // Runs the setup window until it closes; false when it could not be opened.
  std::function<bool(SetupState&)> run_window;
};

struct SetupContext {
  SetupEnv env;
  std::span<const Payload> payloads;
  std::filesystem::path self;  // the running installer, copied as "uninstall"
  RetryPolicy retry;
  std::function<bool()> engine_present;
  std::function<bool(const std::filesystem::path&)> launch;
};

// The seed "store.json" text for the chosen theme.
[[nodiscard]] std::string seed_store_text(Theme theme);

// Writes the seed into the browser's data folder when it holds neither a
// store nor its backup. Failures are ignored.
void seed_settings_store(const SetupEnv& env, Theme theme);

// "Fenik" under the browser's data base becomes "Lumra" when there is none.
void migrate_data_folder(const SetupEnv& env);

// Leftovers of interrupted writes (".new", ".tmp", ".old", ".bak", ".log",
// ".dmp") in the install folder and the folders of its files.
void sweep_stray_files(const std::filesystem::path& install_dir, std::span<const Payload> payloads);

// Earlier installs under the default and the old names, removed only when
// their folder holds our manifest, and their desktop entries.
void remove_legacy_installs(const std::filesystem::path& install_dir, const SetupEnv& env,
                            const std::filesystem::path& self);

// The install steps into a validated folder; the failure text on failure.
// `made` lists the folders the validation already created for it.
[[nodiscard]] std::expected<void, std::string> install_into(const std::filesystem::path& dir,
                                                           const SetupOptions& options, Theme theme,
                                                           const SetupContext& context, const SetupUi& ui,
                                                           std::vector<std::filesystem::path> made = {});

// The whole program. 0 on success or cancel, 1 when the install or the
// uninstall failed or was refused.
int installer_main(std::span<const std::string> args, const SetupContext& context, const SetupUi& ui);

int run_uninstall(const SetupOptions& options, const SetupContext& context, const SetupUi& ui);

}  // namespace lumra::setup
