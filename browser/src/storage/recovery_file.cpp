/*
 * Keeps the tabs of an unclean exit in a JSON file of their own. Saving replaces the file, reading
 * returns a tidied copy without writing it back, and dropping removes it. A successful read
 * guarantees at least one tab, an address in every tab and an `active` inside the list.
 * merge_kept_tabs works on lists in memory and touches no file.
 */
#include "storage/recovery_file.hpp"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace lumra::storage {

namespace fs = std::filesystem;

const json::Record<RecoveryFile>& json_record(json::Tag<RecoveryFile>) {
  static const json::Record<RecoveryFile> record{"RecoveryFile", {
      json::field("tabs", &RecoveryFile::tabs),
      json::field<json::UsizeCodec>("active", &RecoveryFile::active),
      json::field("workspace", &RecoveryFile::workspace),
  }};
  return record;
}

std::expected<void, std::string> save_recovery_file(const fs::path& dir, const RecoveryFile& file) {
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows in the write below
  auto written = base::write_file_atomic(dir / kRecoveryFileName, json::to_text(file, json::Style::compact));
  if (!written) log_error("не удалось сохранить вкладки для восстановления: " + written.error());
  return written;
}

std::optional<RecoveryFile> read_recovery_file(const fs::path& dir) {
  const fs::path path = dir / kRecoveryFileName;
  auto bytes = base::read_bounded_file(path, base::kSmallFileMaxBytes);
  if (!bytes) {
    // A missing file is the normal case after a clean exit, so it is not logged.
    if (bytes.error().kind != base::FileReadFailure::Kind::missing) {
      log_error(path.string() + " не прочитан: " + bytes.error().message);
    }
    return std::nullopt;
  }
  // The encoding is checked before parsing, and bad UTF-8 takes the same error path as bad JSON.
  auto file = base::is_valid_utf8(*bytes) ? json::parse<RecoveryFile>(*bytes)
                                          : std::expected<RecoveryFile, std::string>(std::unexpected("не UTF-8"));
  if (!file) {
    log_error(path.string() + " повреждён: " + file.error());
    return std::nullopt;
  }
  std::erase_if(file->tabs, [](const SessionTab& tab) { return tab.url.empty(); });
  if (file->tabs.empty()) return std::nullopt;
  // This must come after the removal and the empty check: size() - 1 of an empty list would wrap
  // to a huge number. With three tabs, one of them without an address, an `active` of 2 becomes 1.
  file->active = std::min<std::uint64_t>(file->active, file->tabs.size() - 1);
  return std::move(*file);
}

void drop_recovery_file(const fs::path& dir) {
  std::error_code ec;
  fs::remove(dir / kRecoveryFileName, ec);
  if (ec) log_warn("не удалось удалить " + (dir / kRecoveryFileName).string() + ": " + ec.message());
}

// The search covers tabs appended earlier in the loop, so repeats inside `more` are dropped as
// well: kept [a] and more [b, b, a] give [a, b]. Entries already in `kept` are not filtered.
std::vector<SessionTab> merge_kept_tabs(std::vector<SessionTab> kept, const std::vector<SessionTab>& more) {
  for (const SessionTab& tab : more) {
    if (tab.url.empty()) continue;
    const bool held = std::any_of(kept.begin(), kept.end(), [&](const SessionTab& k) { return k.url == tab.url; });
    if (!held) kept.push_back(tab);
  }
  return kept;
}

}  // namespace lumra::storage
