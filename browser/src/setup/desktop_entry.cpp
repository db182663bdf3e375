/*
 * Builds one entry text for an install folder, writes it to as many as two places and later
 * deletes it from them. The text carries the install folder under kInstallDirKey; removal reads
 * that line back and compares, so the entry of another install stays. Values pass through
 * escape_key_value on the way out and unescape_key_value on the way in, so those two must stay
 * inverse.
 */
#include "setup/desktop_entry.hpp"

#include <fstream>
#include <sstream>

#include "setup/install_record.hpp"
#include "setup/setup_strings.hpp"
#include "setup/small_file.hpp"

namespace lumra::setup {
namespace fs = std::filesystem;
namespace {

// The text goes to a ".new" file beside the target and is renamed over it, so a failed write
// leaves an older entry whole. Being in the same folder also keeps the rename within one file
// system.
void write_entry(const fs::path& file, const std::string& text, bool executable) {
  std::error_code ec;
  const fs::path temp = file.string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      fs::remove(temp, ec);
      return;
    }
  }
  // Set before the rename, so the mode is in place by the time the entry appears under its final
  // name.
  fs::permissions(temp, executable ? fs::perms(0755) : fs::perms(0644), ec);
  fs::rename(temp, file, ec);
  if (ec) fs::remove(temp, ec);
}

// The folder an existing entry was written for, when it is one of ours.
std::optional<fs::path> entry_install_dir(const fs::path& file) {
  std::istringstream in{read_small_file(file).value_or("")};
  std::string line;
  const std::string key = std::string(kInstallDirKey) + "=";
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return fs::path(unescape_key_value(std::string_view(line).substr(key.size())));
  }
  return std::nullopt;
}

}  // namespace

std::string desktop_exec_quote(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // A single '%' starts a field code in an Exec line, so "a%b" must be written "a%%b".
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::string desktop_entry_text(const fs::path& install_dir) {
  // The arguments are added outside the quotes, which leaves %U working as a field code. Escaping
  // for the key file comes last and doubles the backslashes of the quoting: '$' in a path becomes
  // "\$", then "\\$".
  const auto exec = [](const fs::path& program, std::string_view args) {
    return escape_key_value(desktop_exec_quote(program.string()) + std::string(args));
  };
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Version=1.4\n"
      << "Name=" << kProductName << "\n"
      << "GenericName=Web Browser\n"
      << "GenericName[ru]=Веб-браузер\n"
      << "Comment=LUMRA — лёгкий браузер\n"
      << "Exec=" << exec(install_dir / kBrowserFile, " %U") << "\n"
      << "Icon=" << escape_key_value((install_dir / kIconFile).string()) << "\n"
      << "Terminal=false\n"
      << "Categories=Network;WebBrowser;\n"
      << "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
      << "StartupNotify=true\n"
      << "StartupWMClass=" << kWindowClass << "\n"
      << "Actions=uninstall;\n"
      << kInstallDirKey << "=" << escape_key_value(install_dir.string()) << "\n"
      << "\n"
      << "[Desktop Action uninstall]\n"
      << "Name=Uninstall\n"
      << "Name[ru]=Удалить\n"
      << "Exec=" << exec(install_dir / kUninstallFile, " --uninstall") << "\n";
  return out.str();
}

std::vector<fs::path> create_desktop_entries(const fs::path& install_dir, const SetupEnv& env) {
  const std::string text = desktop_entry_text(install_dir);
  std::error_code ec;
  std::vector<fs::path> made;
  if (auto apps = env.applications_dir()) {
    // Must come before create_directories, after which nothing would be missing and the list would
    // be empty.
    made = missing_folders(*apps);
    fs::create_directories(*apps, ec);
    write_entry(*apps / kDesktopFileName, text, false);
  }
  if (auto desktop = env.desktop_dir()) write_entry(*desktop / kDesktopFileName, text, true);
  return made;
}

void remove_desktop_entries(const fs::path& install_dir, const SetupEnv& env, std::string_view file_name) {
  for (const auto& folder : {env.applications_dir(), env.desktop_dir()}) {
    if (!folder) continue;
    const fs::path file = *folder / file_name;
    auto owner = entry_install_dir(file);
    // A file that is missing, or has no folder line, gives no owner and is left alone.
    if (!owner || owner->lexically_normal() != install_dir.lexically_normal()) continue;
    std::error_code ec;
    fs::remove(file, ec);
  }
}

}  // namespace lumra::setup
