/*
 * Keeps the install record, a key=value file that names the install folder and the folders made
 * for it. Writing merges what an earlier record of the same install listed; removal checks the
 * owner, deletes the file and returns that list, in the form remove_empty_folders takes. The value
 * escaping here also serves the desktop entries. Folder lists depend on order: missing_folders has
 * to run before anything is created.
 */
#include "setup/install_record.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "setup/desktop_entry.hpp"
#include "setup/install_dir.hpp"
#include "setup/setup_strings.hpp"
#include "setup/small_file.hpp"

namespace lumra::setup {
namespace fs = std::filesystem;

// Keeps a value on one line. Only a leading space is written as "\s", since a reader may strip
// blanks after '='; spaces further on stay as they are.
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
    // A backslash at the very end has nothing to escape and is kept. For an unknown pair such as
    // "\x" the backslash is dropped and "x" stays.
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

namespace {

constexpr std::string_view kCreatedKey = "CreatedFolders=";

// One folder per line; escape_key_value later turns the breaks into "\n", so the list fits a
// single record line.
std::string joined(const std::vector<fs::path>& folders) {
  std::string out;
  for (const auto& f : folders) {
    if (!out.empty()) out += '\n';
    out += f.string();
  }
  return out;
}

}  // namespace

std::vector<fs::path> missing_folders(const fs::path& path) {
  std::vector<fs::path> out;
  std::error_code ec;
  // Climbs from the path to the first thing that exists and puts each missing folder in front, so
  // parents come first: if "/home/u" exists, "/home/u/a/b" gives "/home/u/a", then "/home/u/a/b".
  // A dangling link counts as existing, and a place that cannot be examined also ends the climb,
  // so neither is claimed as ours.
  for (fs::path p = path.lexically_normal(); !p.empty() && p.has_relative_path(); p = p.parent_path()) {
    if (fs::symlink_status(p, ec).type() != fs::file_type::not_found) break;
    out.insert(out.begin(), p);
    if (p == p.parent_path()) break;
  }
  return out;
}

std::vector<fs::path> created_folders_in(std::string_view record) {
  std::istringstream in{std::string(record)};
  std::string line;
  std::vector<fs::path> out;
  while (std::getline(in, line)) {
    if (!line.starts_with(kCreatedKey)) continue;
    // Unescaping brings back the line breaks that joined put in, hence the second line-by-line
    // pass.
    std::istringstream list{unescape_key_value(std::string_view(line).substr(kCreatedKey.size()))};
    std::string folder;
    while (std::getline(list, folder)) {
      // Only whole paths: a relative one would be read against the uninstaller's folder.
      if (fs::path(folder).is_absolute()) out.emplace_back(folder);
    }
    break;
  }
  return out;
}

void remove_empty_folders(std::vector<fs::path> folders) {
  // Deepest first by number of path parts, so "/a/b/c" goes before "/a/b" and the parent can be
  // found empty in its turn.
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  for (const auto& folder : folders) {
    std::error_code ec;
    // Does not follow links, so a folder since replaced by a symbolic link is left in place.
    if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) continue;
    if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
  }
}

std::string install_record_text(const fs::path& install_dir, const std::vector<std::string>& files,
                                const std::vector<fs::path>& created) {
  // Files that are missing or cannot be measured add nothing. The sum is written in whole KiB,
  // rounded down: 5000 bytes give 4.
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
  if (!created.empty()) out << kCreatedKey << escape_key_value(joined(created)) << "\n";
  return out.str();
}

void write_install_record(const fs::path& install_dir, const std::vector<std::string>& files, const SetupEnv& env,
                          const std::vector<fs::path>& created) {
  auto path = env.install_record_path();
  if (!path) return;
  // A repeated install finds the folders there already: the first one made them.
  std::vector<fs::path> made;
  if (const auto old = read_small_file(*path); old) {
    // The old list is taken over only when that record names the same folder; otherwise those
    // folders belong to a different install.
    const auto location = install_location_in(*old);
    if (location && fs::path(*location).lexically_normal() == install_dir.lexically_normal())
      made = created_folders_in(*old);
  }
  std::vector<fs::path> fresh = created;
  // The record's own parent folders are listed too, and before create_directories below makes
  // them.
  for (auto& f : missing_folders(path->parent_path())) fresh.push_back(std::move(f));
  // A folder made earlier, deleted and made again is in both lists; it is kept once.
  for (const auto& f : fresh)
    if (std::find(made.begin(), made.end(), f) == made.end()) made.push_back(f);
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  // Written beside the record and renamed over it, so a failed write leaves the earlier record
  // readable.
  const fs::path temp = path->string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << install_record_text(install_dir, files, made);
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
    // The first matching line decides, and an empty value counts as no location. Callers would
    // otherwise get an empty path to compare or expand.
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::vector<fs::path> remove_install_record(const fs::path& install_dir, const SetupEnv& env) {
  auto path = env.install_record_path();
  if (!path) return {};
  const auto text = read_small_file(*path);
  const auto recorded = text ? install_location_in(*text) : std::nullopt;
  // Without a location the owner is unknown, so the record stays and no folders are handed out for
  // deletion.
  if (!recorded) return {};
  if (fs::path(*recorded).lexically_normal() != install_dir.lexically_normal()) return {};
  std::error_code ec;
  fs::remove(*path, ec);
  fs::remove(path->parent_path(), ec);  // only when empty
  // Parsed from the text read above, as the file itself is gone by now.
  return created_folders_in(*text);
}

}  // namespace lumra::setup
