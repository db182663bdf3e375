#include "setup/install_record.hpp"

#include <fstream>
#include <sstream>

#include "setup/desktop_entry.hpp"
#include "setup/install_dir.hpp"
#include "setup/setup_strings.hpp"
#include "setup/small_file.hpp"

namespace lumra::setup {
namespace fs = std::filesystem;

std::string escape_key_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

std::string unescape_key_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    if (next == 'n') out += '\n';
    else if (next == 't') out += '\t';
    else if (next == 'r') out += '\r';
    else if (next == 's') out += ' ';
    else out += next;
  }
  return out;
}

std::string install_record_text(const fs::path& install_dir, const std::vector<std::string>& files) {
  std::uintmax_t bytes = 0;
  for (const auto& file : files) {
    std::error_code ec;
    const auto size = fs::file_size(install_dir / file, ec);
    if (!ec) bytes += size;
  }
  std::ostringstream out;
  out << "[" << kProductName << "]\n"
      << "DisplayName=" << kProductName << "\n"
      << "DisplayVersion=" << kVersion << "\n"
      << "Publisher=" << kProductName << "\n"
      << "InstallLocation=" << escape_key_value(install_dir.string()) << "\n"
      << "DisplayIcon=" << escape_key_value((install_dir / kIconFile).string()) << "\n"
      << "UninstallString="
      << escape_key_value(desktop_exec_quote((install_dir / kUninstallFile).string()) + " --uninstall") << "\n"
      << "EstimatedSize=" << (bytes >> 10) << "\n";
  return out.str();
}

void write_install_record(const fs::path& install_dir, const std::vector<std::string>& files, const SetupEnv& env) {
  auto path = env.install_record_path();
  if (!path) return;
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  const fs::path temp = path->string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << install_record_text(install_dir, files);
    if (!out.flush()) {
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, *path, ec);
  if (ec) fs::remove(temp, ec);
}

std::optional<std::string> read_install_location(const SetupEnv& env) {
  auto path = env.install_record_path();
  if (!path) return std::nullopt;
  const auto text = read_small_file(*path);
  if (!text) return std::nullopt;
  return install_location_in(*text);
}

std::optional<std::string> install_location_in(std::string_view record) {
  std::istringstream in{std::string(record)};
  std::string line;
  constexpr std::string_view key = "InstallLocation=";
  while (std::getline(in, line)) {
    if (!line.starts_with(key)) continue;
    std::string value = unescape_key_value(std::string_view(line).substr(key.size()));
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

void remove_install_record(const fs::path& install_dir, const SetupEnv& env) {
  auto path = env.install_record_path();
  auto recorded = read_install_location(env);
  if (!path || !recorded) return;
  if (fs::path(*recorded).lexically_normal() != install_dir.lexically_normal()) return;
  std::error_code ec;
  fs::remove(*path, ec);
  fs::remove(path->parent_path(), ec);  // only when empty
}

}  // namespace lumra::setup
