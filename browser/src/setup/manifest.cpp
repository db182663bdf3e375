/*
 * Reads, writes and acts on the list of files that marks a folder as an install. read_manifest
 * loads the file and parse_manifest checks its header and filters its lines; holds_our_manifest
 * and remove_listed_install both build on that result. The list comes from disk and decides what
 * is deleted, so paths are checked twice: as text while parsing, and against the real folders just
 * before removal.
 */
#include "setup/manifest.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "setup/install_dir.hpp"
#include "setup/setup_env.hpp"
#include "setup/small_file.hpp"

namespace lumra::setup {
namespace fs = std::filesystem;
namespace {

// "sub/x" passes; "/etc/x", "a/../b" and "sub/" do not, the last because its trailing slash yields
// an empty final part.
bool plain_relative(const std::string& line) {
  if (line.empty() || line.find('\0') != std::string::npos) return false;
  const fs::path path(line);
  if (path.is_absolute() || path.has_root_path()) return false;
  for (const auto& part : path) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// True when every folder between `dir` and the listed file is a real folder
// of `dir`: a link in the way would lead the delete out of the install.
bool inside_through_folders(const fs::path& dir, const fs::path& relative) {
  // Only the parents are checked: for "sub/x" that is dir/sub. The last part may be a link, since
  // the caller's fs::remove deletes the link and not its target.
  fs::path at = dir;
  for (const auto& part : relative.parent_path()) {
    at /= part;
    std::error_code ec;
    if (fs::symlink_status(at, ec).type() != fs::file_type::directory) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> read_manifest(const fs::path& dir) {
  std::error_code ec;
  const fs::path file = dir / kManifestFile;
  // A link named like the manifest does not count, even when it leads to a valid one.
  if (fs::symlink_status(file, ec).type() != fs::file_type::regular) return std::nullopt;
  const auto text = read_small_file(file);
  if (!text) return std::nullopt;
  return parse_manifest(*text);
}

std::optional<std::vector<std::string>> parse_manifest(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  // The header must match exactly. With a right header and no usable lines the result is an empty
  // list, not none, so the folder still counts as an install.
  if (!std::getline(in, line) || line != kManifestHeader) return std::nullopt;
  std::vector<std::string> files;
  while (std::getline(in, line)) {
    if (plain_relative(line)) files.push_back(line);
  }
  return files;
}

bool holds_our_manifest(const fs::path& dir) { return read_manifest(dir).has_value(); }

std::expected<void, std::string> write_manifest(const fs::path& dir, const std::vector<std::string>& files) {
  std::ostringstream text;
  text << kManifestHeader << '\n';
  for (const auto& file : files) text << file << '\n';
  const fs::path target = dir / kManifestFile;
  const fs::path temp = dir / (std::string(kManifestFile) + ".new");
  {
    // The enclosing block closes the stream before the rename. Until that rename an earlier
    // manifest stays intact, whatever fails here.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.flush();
    if (!out) {
      std::error_code ec(errno ? errno : EIO, std::generic_category());
      std::error_code ignored;
      fs::remove(temp, ignored);
      return std::unexpected("не могу записать " + target.string() + ": " + os_error_text(ec));
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected("не могу записать " + target.string() + ": " + os_error_text(ec));
  }
  return {};
}

bool remove_listed_install(const fs::path& dir) {
  auto files = read_manifest(dir);
  std::error_code ec;
  // Without a manifest the answer is true only if the folder does not exist.
  if (!files) return !fs::exists(fs::symlink_status(dir, ec));
  std::vector<fs::path> folders;
  for (const auto& name : *files) {
    const fs::path path = dir / name;
    if (!inside_through_folders(dir, name)) continue;
    const auto type = fs::symlink_status(path, ec).type();
    // A listed name that is now a folder is left alone.
    if (type == fs::file_type::regular || type == fs::file_type::symlink) fs::remove(path, ec);
    // "a/b/c" adds dir/a/b and dir/a. Repeats from other files do no harm, as a folder already
    // removed fails the type check below.
    for (fs::path parent = fs::path(name).parent_path(); !parent.empty(); parent = parent.parent_path()) {
      folders.push_back(dir / parent);
    }
  }
  // Deepest first; fs::remove leaves a folder that still holds anything.
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  for (const auto& folder : folders) {
    if (fs::symlink_status(folder, ec).type() == fs::file_type::directory) fs::remove(folder, ec);
  }
  // Goes after the listed files, so an uninstall interrupted among them can be run again.
  fs::remove(dir / kManifestFile, ec);
  fs::remove(dir, ec);
  return !fs::exists(fs::symlink_status(dir, ec));
}

}  // namespace lumra::setup
