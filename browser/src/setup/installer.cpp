/*
 * Drives a per-user install and its removal. installer_main parses the arguments, hands an
 * uninstall to run_uninstall, and otherwise fills a SetupState from the options or the window,
 * validates the folder and calls install_into. The manifest is written before the payloads, so a
 * run that stops midway still leaves a folder run_uninstall recognises. Folders created on the way
 * are gathered in `made` and stored in the install record, from which the uninstall reads them
 * back to remove those that are empty. A failed manifest, payload or uninstaller write ends the
 * install with an error text, while seeding and migrating the browser's data ignore failures.
 */
#include "setup/installer.hpp"

#include <algorithm>
#include <fstream>

#include "setup/desktop_entry.hpp"
#include "setup/install_dir.hpp"
#include "setup/install_record.hpp"
#include "setup/manifest.hpp"
#include "setup/processes.hpp"

namespace lumra::setup {
namespace fs = std::filesystem;
namespace {

// Looks at the path itself, so a dangling link counts as existing. A path whose status cannot be
// read counts as missing.
bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Changes the ASCII letters alone, whatever the locale, so the bytes of a UTF-8 name stay intact.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Starts from the manifest already in the folder, so files of an earlier install that the new
// payloads no longer carry stay listed and an uninstall still deletes them. With "a" and "b"
// listed and payloads "b" and "c", the result is "a", "b", "c" and the uninstaller's name.
std::vector<std::string> manifest_files(const fs::path& dir, std::span<const Payload> payloads) {
  std::vector<std::string> files = read_manifest(dir).value_or(std::vector<std::string>{});
  auto add = [&](std::string_view name) {
    if (std::find(files.begin(), files.end(), name) == files.end()) files.emplace_back(name);
  };
  for (const auto& payload : payloads) add(payload.relative_path);
  add(kUninstallFile);
  return files;
}

// Every program the folder's manifest lists (and the browser), so that no
// file of the install is still running while it is replaced or deleted.
void stop_install_programs(const fs::path& dir) {
  std::vector<std::string> files = read_manifest(dir).value_or(std::vector<std::string>{});
  // A folder without a manifest still gets its browser stopped, since the list then starts empty.
  if (std::find(files.begin(), files.end(), kBrowserFile) == files.end()) files.emplace_back(kBrowserFile);
  for (const auto& file : files) stop_running_copies(dir / file);
}

}  // namespace

bool press_install(SetupState& state, std::string_view typed, const SetupEnv& env) {
  if (!state.agreement_accepted) {
    state.error = std::string(text(state.language, Text::tick_to_continue));
    return false;
  }
  // Passing the checks stores the validated form of the folder instead of the typed text, so the
  // later steps work from what was approved.
  auto dir = validate_install_dir(typed, state.language, env);
  if (!dir) {
    state.error = dir.error();
    return false;
  }
  state.error.reset();
  state.folder_text = dir->string();
  state.install_confirmed = true;
  return true;
}

// The light theme gives {"version":3,"settings":{"theme":"light"}}. Nothing needs JSON escaping,
// as the theme is one of two fixed words.
std::string seed_store_text(Theme theme) {
  return std::string(R"({"version":3,"settings":{"theme":")") + (theme == Theme::light ? "light" : "dark") + "\"}}";
}

void seed_settings_store(const SetupEnv& env, Theme theme) {
  auto dir = env.browser_data_dir();
  if (!dir) return;
  // A backup alone also stops the seeding, because a fresh store beside it would hide settings
  // that could still be recovered. Even a dangling link under either name counts.
  if (exists_no_follow(*dir / "store.json") || exists_no_follow(*dir / "store.json.bak")) return;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return;
  fs::permissions(*dir, fs::perms::owner_all, ec);  // the browser keeps its data folder private
  // Written beside the store and renamed, so "store.json" never appears half written.
  const fs::path temp = *dir / "store.json.new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << seed_store_text(theme);
    // The flush brings out a full disk here, before the rename, and a stream that failed to open
    // ends up in this branch too.
    if (!out.flush()) {
      out.close();
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, *dir / "store.json", ec);
  if (ec) fs::remove(temp, ec);
}

void migrate_data_folder(const SetupEnv& env) {
  auto base = env.browser_data_base();
  if (!base) return;
  const fs::path old_dir = *base / "Fenik";
  const fs::path new_dir = *base / "Lumra";
  // An existing "Lumra" folder is left as it is and nothing is merged. Hence install_into calls
  // this before seed_settings_store, which creates the browser's data folder.
  if (!exists_no_follow(old_dir) || exists_no_follow(new_dir)) return;
  std::error_code ec;
  fs::rename(old_dir, new_dir, ec);
}

void sweep_stray_files(const fs::path& install_dir, std::span<const Payload> payloads) {
  std::vector<fs::path> folders{install_dir};
  for (const auto& payload : payloads) {
    // A payload "sub/x" adds install_dir/sub, while a payload "x" gives install_dir, which is
    // already listed. Folders are scanned without recursion, so subfolders holding no payload
    // directly are left alone.
    const fs::path folder = (install_dir / payload.relative_path).parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  // No payload's name may end in one of these: the sweep runs after the payloads are written and
  // verified, and would delete it.
  static constexpr std::string_view kStray[] = {".new", ".tmp", ".old", ".bak", ".log", ".dmp"};
  for (const auto& folder : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // Kept apart from `ec`, so that trouble with one entry does not end the scan of its folder.
      std::error_code entry_ec;
      if (it->symlink_status(entry_ec).type() != fs::file_type::regular) continue;
      const std::string name = ascii_lower(it->path().filename().string());
      if (std::any_of(std::begin(kStray), std::end(kStray), [&](std::string_view end) { return name.ends_with(end); })) {
        fs::remove(it->path(), entry_ec);
      }
    }
  }
}

void remove_legacy_installs(const fs::path& install_dir, const SetupEnv& env, const fs::path& self) {
  auto base = env.data_home();
  if (!base) return;
  auto remove_one = [&](const fs::path& dir) {
    // A folder that overlaps the new install is skipped, as removing it would take files from the
    // folder being installed into.
    if (!exists_no_follow(dir) || path_within(dir, install_dir) || path_within(install_dir, dir)) return;
    // The running installer is still needed: create_uninstaller copies it later.
    if (!self.empty() && path_within(self, dir)) return;
    if (!holds_our_manifest(dir)) return;  // a folder that only looks like ours is never touched
    stop_install_programs(dir);
    remove_desktop_entries(dir, env);
    remove_install_record(dir, env);
    // Goes last, since it deletes the manifest from which stop_install_programs learns the
    // programs to stop.
    remove_listed_install(dir);
  };
  for (std::string_view name : kLegacyNames) {
    const fs::path dir = *base / name;
    // Desktop entries named after the old name go even when remove_one then declines the folder.
    // This has to come first, because the manifest checked here is gone once remove_one succeeds.
    if (exists_no_follow(dir) && holds_our_manifest(dir)) remove_desktop_entries(dir, env, std::string(name) + ".desktop");
    remove_one(dir);
  }
  remove_one(env.default_install_base());
}

std::expected<void, std::string> install_into(const fs::path& dir, const SetupOptions& options, Theme theme,
                                              const SetupContext& context, const SetupUi& ui,
                                              std::vector<fs::path> made) {
  const Language language = options.language;
  // A missing engine is only reported; the install goes on.
  if (context.engine_present && !context.engine_present() && ui.message) {
    ui.message(std::string(text(language, Text::engine_missing)));
  }
  if (!is_safe_install_dir(dir, context.env)) return std::unexpected("недопустимая папка установки");
  // Has to be asked before create_directories, after which nothing would be missing. Folders the
  // caller saw missing before validation are already in `made`.
  for (auto& folder : missing_folders(dir)) made.push_back(std::move(folder));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected("не могу создать " + dir.string() + ": " + os_error_text(ec));
  // Programs are stopped before the first file is replaced, going by the manifest of the earlier
  // install, which write_manifest overwrites below.
  stop_install_programs(dir);
  remove_legacy_installs(dir, context.env, context.self);
  // The manifest comes first, so that even a half-written install is known
  // as ours and can be uninstalled.
  const auto files = manifest_files(dir, context.payloads);
  if (auto written = write_manifest(dir, files); !written) return written;
  for (const auto& payload : context.payloads) {
    const fs::path target = dir / payload.relative_path;
    // Each file is checked right after it is written, so the first damaged one ends the install.
    // Files written so far stay, and the manifest already lists them.
    if (auto written = write_payload_file(target, payload, context.retry); !written) return written;
    if (auto verified = verify_payload_file(target, payload); !verified) return verified;
  }
  if (auto made = create_uninstaller(dir, context.self); !made) return made;
  sweep_stray_files(dir, context.payloads);
  migrate_data_folder(context.env);
  seed_settings_store(context.env, theme);
  // Creating the desktop entries can make folders as well, so the record is written after this,
  // with the full list.
  for (auto& folder : create_desktop_entries(dir, context.env)) made.push_back(std::move(folder));
  write_install_record(dir, files, context.env, made);
  if (!options.no_launch && context.launch) context.launch(dir / kBrowserFile);
  return {};
}

int installer_main(std::span<const std::string> args, const SetupContext& context, const SetupUi& ui) {
  SetupOptions options = parse_setup_options(args);
  if (options.uninstall) return run_uninstall(options, context, ui);
  SetupState state;
  state.language = options.language;
  state.theme = options.theme;
  state.folder_text = options.dir ? *options.dir : default_install_dir(context.env).string();
  if (!options.yes) {
    // Without a window the user cannot be asked, so this counts as a failure (1), whereas closing
    // the window unconfirmed is a cancel (0).
    if (!ui.run_window || !ui.run_window(state)) {
      if (ui.message) ui.message(std::string(text(state.language, Text::cannot_open_window)));
      return 1;
    }
    if (!state.install_confirmed) return 0;
    // install_into takes its language from the options, so the choice made in the window is copied
    // back; the theme is passed on its own.
    options.language = state.language;
  }
  // Validating makes the folder: what is missing now is the install's doing.
  const fs::path wanted = fs::path(expand_env_vars(state.folder_text, context.env)).lexically_normal();
  // A relative path gives an empty list here and is left for validate_install_dir to judge.
  std::vector<fs::path> made = wanted.is_absolute() ? missing_folders(wanted) : std::vector<fs::path>{};
  auto dir = validate_install_dir(state.folder_text, state.language, context.env);
  if (!dir) {
    if (ui.message) ui.message(std::string(text(state.language, Text::could_not_install)) + dir.error());
    return 1;
  }
  if (auto installed = install_into(*dir, options, state.theme, context, ui, std::move(made)); !installed) {
    if (ui.message) ui.message(std::string(text(state.language, Text::install_failed)) + installed.error());
    return 1;
  }
  return 0;
}

int run_uninstall(const SetupOptions& options, const SetupContext& context, const SetupUi& ui) {
  const Language language = options.language;
  const SetupEnv& env = context.env;
  fs::path dir;
  // The first match decides: "--dir", then the folder of the running program if it holds a
  // manifest, then the recorded location if it is an acceptable install folder, then the default.
  // An explicit "--dir" is not replaced by a fallback when it turns out unusable; it is refused
  // below.
  if (options.dir) {
    dir = fs::path(expand_env_vars(*options.dir, env)).lexically_normal();
  } else if (!context.self.empty() && holds_our_manifest(context.self.parent_path())) {
    dir = context.self.parent_path();
  } else if (auto recorded = read_install_location(env);
             recorded && is_safe_install_dir(expand_env_vars(*recorded, env), env)) {
    dir = fs::path(expand_env_vars(*recorded, env)).lexically_normal();
  } else {
    dir = default_install_dir(env);
  }
  // A trailing slash leaves an empty file name: "/home/u/lumra/" becomes "/home/u/lumra".
  if (!dir.has_filename()) dir = dir.parent_path();
  auto say = [&](const std::string& message) {
    if (ui.message) ui.message(message);
  };
  if (!is_safe_install_dir(dir, env)) {
    say(std::string(text(language, Text::folder_unknown)));
    return 1;
  }
  // A folder that is already gone passes, so its desktop entries and record can still be cleaned
  // up. One that exists without a manifest is refused before anything is touched.
  if (exists_no_follow(dir) && !holds_our_manifest(dir)) {
    std::string message(text(language, Text::no_files_found));
    // The text in each language must contain "{}"; without it find gives npos and replace throws.
    message.replace(message.find("{}"), 2, dir.string());
    say(message);
    return 1;
  }
  stop_install_programs(dir);
  remove_desktop_entries(dir, env);
  // The list is taken now, as the record is deleted with this call, but used only after the files
  // are gone, when the folders can be empty.
  std::vector<fs::path> made = remove_install_record(dir, env);
  // Our own file is among the listed ones; Linux lets a running program
  // delete it.
  remove_listed_install(dir);
  // What the install made and nobody filled since goes too.
  remove_empty_folders(std::move(made));
  if (!options.yes) say(std::string(text(language, Text::removed)));
  return 0;
}

}  // namespace lumra::setup
