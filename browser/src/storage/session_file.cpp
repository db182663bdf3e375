/*
 * Saves a profile's tabs as JSON and brings them back at load, falling back on a backup copy. A
 * read passes through attempt_session_read, which tells a missing file from a damaged one, and
 * then usable, which drops tabs that cannot be opened again. take_session_at_load joins both with
 * the save path and moves the result into the Store. It has to run before the first save of the
 * run, because a save replaces the primary file it reads.
 */
#include "storage/session_file.hpp"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "storage/profile_paths.hpp"
#include "storage/store.hpp"

namespace lumra::storage {

namespace fs = std::filesystem;

namespace {

base::AtomicWriteOptions unflushed() {
  base::AtomicWriteOptions options;
  // Skipping the flush keeps frequent saves cheap; the rename still swaps the file whole.
  options.flush = false;
  return options;
}

}  // namespace

const json::Record<SessionFile>& json_record(json::Tag<SessionFile>) {
  static const json::Record<SessionFile> record{"SessionFile", {
      json::field("tabs", &SessionFile::tabs),
      json::field<json::UsizeCodec>("active", &SessionFile::active),
  }};
  return record;
}

// Writes straight from the caller's list, so no SessionFile is built and no tabs are copied. The
// two keys must match those in json_record, which is what reads this text back.
std::string session_file_text(const std::vector<SessionTab>& tabs, std::uint64_t active) {
  json::Writer writer(json::Style::compact);
  writer.begin_object();
  writer.key("tabs");
  write_session_tabs(writer, tabs);
  writer.key("active");
  writer.u64(active);
  writer.end_object();
  return writer.take();
}

std::expected<void, std::string> save_session_file_in(const fs::path& dir, std::string_view profile_id,
                                                      const std::vector<SessionTab>& tabs,
                                                      std::uint64_t active) {
  const std::string text = session_file_text(tabs, active);
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows in the write below
  auto written = base::write_file_atomic(dir / kSessionFileName, text, unflushed());
  if (!written) {
    log_error("не удалось сохранить сессию профиля " + std::string(profile_id) + ": " + written.error());
  }
  return written;
}

// The result can be dropped because save_session_file_in has already logged a failure.
void save_session_file(std::string_view profile_id, const std::vector<SessionTab>& tabs, std::uint64_t active) {
  (void)save_session_file_in(profile_dir(profile_id), profile_id, tabs, active);
}

namespace {

// Holds one of three outcomes: `file` set for a good read, `damage` set for a bad one, and neither
// set for a missing file.
struct SessionAttempt {
  std::optional<SessionFile> file;  // as parsed, before the empty-address filter
  // Filled only on a good read, with the exact bytes of the file, so the backup is a true copy and
  // not a rewritten one.
  std::string bytes;
  std::optional<std::string> damage;  // set when the file exists and does not read
};

SessionAttempt attempt_session_read(const fs::path& path) {
  auto bytes = base::read_bounded_file(path, base::kSmallFileMaxBytes);
  if (!bytes) {
    // An empty attempt, so a profile with no session yet is not reported as damaged.
    if (bytes.error().kind == base::FileReadFailure::Kind::missing) return {};
    return {std::nullopt, {}, "не прочитан: " + bytes.error().message};
  }
  if (!base::is_valid_utf8(*bytes)) return {std::nullopt, {}, std::string("не UTF-8")};
  auto file = json::parse<SessionFile>(*bytes);
  if (!file) return {std::nullopt, {}, std::move(file.error())};
  return {std::move(*file), std::move(*bytes), std::nullopt};
}

// The tabs with an address, `active` lowered to the last; nothing when none.
std::optional<SessionFile> usable(std::optional<SessionFile> file) {
  if (!file) return std::nullopt;
  std::erase_if(file->tabs, [](const SessionTab& tab) { return tab.url.empty(); });
  if (file->tabs.empty()) return std::nullopt;
  // The size is at least 1 here, so the subtraction cannot wrap. With five tabs, two of them
  // without an address, an `active` of 4 becomes min(4, 2) = 2.
  file->active = std::min<std::uint64_t>(file->active, file->tabs.size() - 1);
  return file;
}

std::string damaged_line(const fs::path& path, std::string_view profile_id, const std::string& damage) {
  return path.filename().string() + " профиля " + std::string(profile_id) + " повреждён: " + damage;
}

}  // namespace

std::optional<SessionFile> read_session_file(const fs::path& dir, std::string_view profile_id) {
  SessionAttempt read = attempt_session_read(dir / kSessionFileName);
  if (read.damage) log_error(damaged_line(dir / kSessionFileName, profile_id, *read.damage));
  return usable(std::move(read.file));
}

SessionTaken take_session_at_load(Store& store, const fs::path& dir, std::string_view profile_id) {
  const fs::path primary = dir / kSessionFileName;
  const fs::path backup = dir / kSessionBackupFileName;
  SessionAttempt first = attempt_session_read(primary);
  std::optional<SessionFile> taken;
  std::optional<std::string> notice;
  if (first.file) {
    // Only bytes that read as a session become the backup.
    (void)base::write_file_atomic(backup, first.bytes, unflushed());
    // A file that parses but holds no tab with an address leaves `taken` empty. The backup is not
    // tried then, as the file is not damaged.
    taken = usable(std::move(first.file));
  } else if (first.damage) {
    // Aside before the first session save of the run writes over it.
    const auto aside = base::set_aside_logged(primary, damaged_line(primary, profile_id, *first.damage));
    const std::string kept = aside ? " Повреждённый файл сохранён как " + aside->filename().string() + "." : "";
    // The backup is read only after a damaged primary; when the primary is merely missing, it is
    // left alone.
    SessionAttempt second = attempt_session_read(backup);
    if (second.damage) (void)base::set_aside_logged(backup, damaged_line(backup, profile_id, *second.damage));
    taken = usable(std::move(second.file));
    // The restored tabs are saved at once, so "session.json" exists again after the damaged one
    // was moved aside.
    if (taken) {
      log_warn("session.json профиля " + std::string(profile_id) + " восстановлен из резервной копии");
      (void)save_session_file_in(dir, profile_id, taken->tabs, taken->active);
      notice = "Файл сессии был повреждён — вкладки восстановлены из резервной копии." + kept;
    } else {
      notice = "Файл сессии повреждён, вкладки не восстановлены." + kept;
    }
  }
  if (taken) {
    store.session = std::move(taken->tabs);
    store.session_active = taken->active;
    return {true, std::move(notice)};
  }
  // store_file_text writes the session as an empty list, so without this save the next write of
  // "store.json" would drop these tabs from the disk.
  if (!store.session.empty()) (void)save_session_file_in(dir, profile_id, store.session, store.session_active);
  return {false, std::move(notice)};
}

}  // namespace lumra::storage
