/*
 * Turns the download list into JSON text and back, and repairs what a restart leaves stale.
 * Loading reads a size-bounded file, parses it, tidies the entries in place, writes the file again
 * if the tidying altered anything, and lastly moves the id counter past the ids in use. A failed
 * read or parse yields an empty list; a failed write leaves the list in memory as it is.
 */
#include "downloads/download_list.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/version.hpp"

namespace lumra::downloads {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kInstallerPrefixes = {"LUMRA-Setup-", "LumraSetup-", "LUMRA-"};
constexpr std::array<std::string_view, 4> kInstallerExtensions = {".exe", ".zip", ".msi", ".json"};

std::uint64_t plus_one(std::uint64_t v) { return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1; }

// "1.2.0": digits and dots, starting and ending with a digit.
bool is_version(std::string_view v) {
  if (v.empty() || !base::is_ascii_digit(v.front()) || !base::is_ascii_digit(v.back())) return false;
  return std::all_of(v.begin(), v.end(), [](char c) { return base::is_ascii_digit(c) || c == '.'; });
}

// The current version's name for an installer name of another version.
std::optional<std::string> current_installer_name(std::string_view name) {
  for (std::string_view prefix : kInstallerPrefixes) {
    if (!name.starts_with(prefix)) continue;
    for (std::string_view ext : kInstallerExtensions) {
      if (!name.ends_with(ext) || name.size() < prefix.size() + ext.size()) continue;
      const std::string_view version = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
      // A name already carrying kVersion gives nothing, so a renamed entry does not count as
      // changed again on the next load.
      if (!is_version(version) || version == kVersion) continue;
      return std::string(prefix) + kVersion + std::string(ext);
    }
  }
  return std::nullopt;
}

void rename_path_file(std::string& path, std::string_view old_name, const std::string& new_name) {
  const auto cut = path.find_last_of("/\\");
  const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
  if (std::string_view(path).substr(start) == old_name) path.replace(start, std::string::npos, new_name);
}

void rename_url_file(std::string& url, std::string_view old_name, const std::string& new_name) {
  // Query and fragment are kept, and a slash inside them is not taken for the segment's start: in
  // "/dl/a.exe?f=b/c" end is 9 and start is 4, so only "a.exe" is compared and replaced.
  const std::size_t end = std::min(url.find_first_of("?#"), url.size());
  const auto cut = url.rfind('/', end == 0 ? 0 : end - 1);
  const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
  if (start <= end && std::string_view(url).substr(start, end - start) == old_name)
    url.replace(start, end - start, new_name);
}

bool is_live_state(std::string_view state) { return state == kPaused || state == kBlocked || state == kProgress; }

// Keeps the first holder of an id and gives later duplicates and zeros fresh ones above the
// highest: 3, 0, 3 becomes 3, 4, 5.
bool renumber(std::vector<DlEntry>& list) {
  std::uint64_t highest = 0;
  for (const DlEntry& d : list) highest = std::max(highest, d.id);
  std::uint64_t next = plus_one(highest);
  std::set<std::uint64_t> seen;
  bool changed = false;
  for (DlEntry& d : list) {
    if (d.id != 0 && seen.insert(d.id).second) continue;
    d.id = next;
    next = plus_one(next);
    changed = true;
  }
  return changed;
}

}  // namespace

fs::path downloads_file_path(const fs::path& profile_dir) { return profile_dir / kDownloadsFile; }

std::string downloads_to_text(const std::vector<DlEntry>& list) { return json::to_text(list); }

std::expected<void, std::string> save_downloads(const fs::path& file, const std::vector<DlEntry>& list) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  const auto options = base::AtomicWriteOptions{}.with_flush(false).with_temp_name(base::TempName::append);
  auto written = base::write_file_atomic(file, downloads_to_text(list), options);
  if (!written) log_warn("downloads save write failed: " + written.error());
  return written;
}

// Path and address change only where their own last part equals the old name: with the name
// "LUMRA-1.2.0.exe", a path ending in "LUMRA-1.2.0 (1).exe" stays.
bool rewrite_installer_name(DlEntry& entry) {
  const auto renamed = current_installer_name(entry.name);
  if (!renamed) return false;
  const std::string old_name = entry.name;
  rename_path_file(entry.path, old_name, *renamed);
  rename_url_file(entry.url, old_name, *renamed);
  entry.name = *renamed;
  return true;
}

bool tidy_loaded_downloads(std::vector<DlEntry>& list) {
  const auto live_end = std::remove_if(list.begin(), list.end(), [](const DlEntry& d) { return is_live_state(d.state); });
  bool changed = live_end != list.end();
  list.erase(live_end, list.end());
  // The call stands before `|| changed` because the other order would skip the renaming once
  // changed is true; the return below does the same for renumber.
  for (DlEntry& d : list) changed = rewrite_installer_name(d) || changed;
  for (DlEntry& d : list) {
    // Without a creation time there is nothing to copy; filling in 0 would report a change, and
    // rewrite the file, on every load.
    if (!is_end_state(d.state) || d.finished != 0 || d.created == 0) continue;
    d.finished = d.created;
    changed = true;
  }
  return renumber(list) || changed;
}

std::vector<DlEntry> load_downloads(const fs::path& file, DownloadIds& ids) {
  // A damaged list goes aside rather than under the next save: the entries
  // it held may still be read out of it by hand.
  auto text = base::read_bounded_file(file, base::kSmallFileMaxBytes);
  if (!text) {
    if (text.error().kind != base::FileReadFailure::Kind::missing) {
      (void)base::set_aside_logged(file, "downloads load failed: " + text.error().message);
    }
    return {};
  }
  auto parsed = json::parse<std::vector<DlEntry>>(*text);
  if (!parsed) {
    (void)base::set_aside_logged(file, "downloads load failed: " + parsed.error());
    return {};
  }
  std::vector<DlEntry> list = std::move(*parsed);
  // A failed save is only logged: the tidied list is still used, and the next load tidies the old
  // file again.
  if (tidy_loaded_downloads(list)) (void)save_downloads(file, list);
  if (!list.empty()) {
    std::uint64_t highest = 0;
    for (const DlEntry& d : list) highest = std::max(highest, d.id);
    // The counter holds the next id to hand out, hence one above: with ids 4 and 9 in the list, a
    // fresh counter goes from 1 to 10.
    ids.raise_to(plus_one(highest));
  }
  return list;
}

}  // namespace lumra::downloads
