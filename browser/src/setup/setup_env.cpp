/*
 * Takes the environment variables that matter to setup into one struct and derives the per-user
 * folders from it. The path methods use the stored copies, so a hand-filled struct works just as
 * well, while `lookup` asks the live environment at each call. A missing base travels on as an
 * empty optional, except in default_install_base(), which has a fallback.
 */
#include "setup/setup_env.hpp"

#include <cstdlib>

namespace lumra::setup {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> getenv_text(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Unset, empty and relative values are treated alike, so the callers move on to their next choice.
bool absolute_value(const std::optional<std::string>& value) {
  return value && !value->empty() && fs::path(*value).is_absolute();
}

}  // namespace

SetupEnv SetupEnv::from_process() {
  SetupEnv env;
  env.home = getenv_text("HOME");
  env.xdg_data_home = getenv_text("XDG_DATA_HOME");
  env.xdg_config_home = getenv_text("XDG_CONFIG_HOME");
  env.xdg_desktop_dir = getenv_text("XDG_DESKTOP_DIR");
  env.lumra_data_dir = getenv_text("LUMRA_DATA_DIR");
  env.lookup = getenv_text;
  return env;
}

std::optional<fs::path> SetupEnv::data_home() const {
  if (absolute_value(xdg_data_home)) return fs::path(*xdg_data_home);
  if (absolute_value(home)) return fs::path(*home) / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> SetupEnv::config_home() const {
  if (absolute_value(xdg_config_home)) return fs::path(*xdg_config_home);
  if (absolute_value(home)) return fs::path(*home) / ".config";
  return std::nullopt;
}

std::optional<fs::path> SetupEnv::browser_data_base() const {
  // Only emptiness is checked here, so a relative value is accepted, unlike for the XDG folders.
  if (lumra_data_dir && !lumra_data_dir->empty()) return fs::path(*lumra_data_dir);
  return data_home();
}

std::optional<fs::path> SetupEnv::browser_data_dir() const {
  auto base = browser_data_base();
  if (!base) return std::nullopt;
  // Differs from the default install folder only in case: with HOME=/home/u the data is in
  // /home/u/.local/share/Lumra, the program in /home/u/.local/share/lumra.
  return *base / "Lumra";
}

fs::path SetupEnv::default_install_base() const {
  if (auto base = data_home()) return *base / kDefaultFolderName;
  // temp_directory_path() honours TMPDIR, so this need not be /tmp.
  return fs::temp_directory_path() / kDefaultFolderName;
}

std::optional<fs::path> SetupEnv::applications_dir() const {
  auto base = data_home();
  if (!base) return std::nullopt;
  return *base / "applications";
}

std::optional<fs::path> SetupEnv::desktop_dir() const {
  std::error_code ec;
  // With `ec` passed, a folder that cannot be examined counts as absent instead of throwing.
  if (absolute_value(xdg_desktop_dir) && fs::is_directory(*xdg_desktop_dir, ec)) return fs::path(*xdg_desktop_dir);
  if (absolute_value(home) && fs::is_directory(fs::path(*home) / "Desktop", ec)) return fs::path(*home) / "Desktop";
  return std::nullopt;
}

std::optional<fs::path> SetupEnv::install_record_path() const {
  auto base = config_home();
  if (!base) return std::nullopt;
  return *base / "lumra-setup" / "install-record";
}

}  // namespace lumra::setup
