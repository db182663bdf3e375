#pragma once

// The per-user places the installer touches, from the environment read once.
// Tests build one by hand around a temporary HOME.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumra::setup {

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

struct SetupEnv {
  std::optional<std::string> home;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> xdg_desktop_dir;
  std::optional<std::string> lumra_data_dir;
  // Every variable, for "$NAME" in typed folders.
  EnvLookup lookup;

  [[nodiscard]] static SetupEnv from_process();

  // $XDG_DATA_HOME when absolute, else ~/.local/share.
  [[nodiscard]] std::optional<std::filesystem::path> data_home() const;
  [[nodiscard]] std::optional<std::filesystem::path> config_home() const;
  // The browser's data folder, which no install may touch: "Lumra" under
  // LUMRA_DATA_DIR, else under the data home.
  [[nodiscard]] std::optional<std::filesystem::path> browser_data_base() const;
  [[nodiscard]] std::optional<std::filesystem::path> browser_data_dir() const;
  // ~/.local/share/lumra; "/tmp/lumra" only when there is no home at all.
  [[nodiscard]] std::filesystem::path default_install_base() const;
  [[nodiscard]] std::optional<std::filesystem::path> applications_dir() const;
  // $XDG_DESKTOP_DIR, else ~/Desktop, only when it exists.
  [[nodiscard]] std::optional<std::filesystem::path> desktop_dir() const;
  [[nodiscard]] std::optional<std::filesystem::path> install_record_path() const;
};

// The product files inside the install folder.
inline constexpr std::string_view kBrowserFile = "bin/lumra";
inline constexpr std::string_view kExtensionFile = "lib/lumra/web-extensions/liblumra-web-extension.so";
inline constexpr std::string_view kIconFile = "share/lumra-256.png";
inline constexpr std::string_view kUninstallFile = "uninstall";
inline constexpr std::string_view kManifestFile = "lumra-install-manifest";
inline constexpr std::string_view kDesktopFileName = "lumra.desktop";
inline constexpr std::string_view kDefaultFolderName = "lumra";

// Earlier program names: their folders under the data home and their
// desktop entries are removed on install, with the same manifest check.
inline constexpr std::string_view kLegacyNames[] = {"fenik", "malovestri", "tannerwolde"};

}  // namespace lumra::setup
