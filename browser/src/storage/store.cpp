#include "storage/store.hpp"

#include <cstdio>
#include <system_error>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/log.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::storage {

namespace {

base::AtomicWriteOptions flushed() {
  base::AtomicWriteOptions options;
  options.flush = true;
  return options;
}

namespace fs = std::filesystem;


// Writes straight over the target: the last resort when the atomic write
// failed, so the newest state still reaches the disk.
std::expected<void, std::string> write_file_direct(const fs::path& target, std::string_view bytes) {
  std::FILE* file = std::fopen(target.c_str(), "wb");
  if (file == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) return std::unexpected(std::error_code(write_errno, std::generic_category()).message());
  if (!closed) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return {};
}

std::optional<Store> read_and_log(const fs::path& path) {
  auto bytes = base::read_bounded_file(path, base::kStoreFileMaxBytes);
  if (!bytes) {
    if (bytes.error().kind == base::FileReadFailure::Kind::missing) return std::nullopt;
    log_error("не прочитан " + path.string() + ": " + bytes.error().message);
    return std::nullopt;
  }
  auto store = json::parse<Store>(*bytes);
  if (!store) {
    log_error("повреждён " + path.string() + ": " + store.error());
    return std::nullopt;
  }
  return std::move(*store);
}

// Only a file with the store's own members is a store file: another
// program's JSON (even one with a `version` of its own), an emptied file or
// a short array would otherwise read as the default record and reset every
// setting. The object form carries a member besides `version`; the array
// form carries every member.
bool has_store_shape(std::string_view bytes) {
  const auto& record = json_record(json::Tag<Store>{});
  const auto first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  json::Reader reader(bytes);
  if (bytes[first] == '[') {
    std::size_t count = 0;
    const bool read = reader.read_array("a store", [&] {
      ++count;
      return reader.skip_value();
    });
    return read && count == record.size();
  }
  bool own = false;
  const bool read = reader.read_object("a store", [&](const std::string& key) {
    if (key != "version" && record.find(key) != json::npos) own = true;
    return reader.skip_value();
  });
  return read && own;
}

struct StoreAttempt {
  std::optional<Store> store;
  std::string bytes;
  std::optional<std::string> damage;  // set when the file exists and is no store file
};

StoreAttempt attempt_store_read(const fs::path& path) {
  auto bytes = base::read_bounded_file(path, base::kStoreFileMaxBytes);
  if (!bytes) {
    if (bytes.error().kind == base::FileReadFailure::Kind::missing) return {};
    return {std::nullopt, {}, "не прочитан: " + bytes.error().message};
  }
  auto store = json::parse<Store>(*bytes);
  if (!store) return {std::nullopt, {}, std::move(store.error())};
  if (!has_store_shape(*bytes)) return {std::nullopt, {}, std::string("нет полей профиля, это не файл профиля")};
  return {std::move(*store), std::move(*bytes), std::nullopt};
}

std::optional<std::string> set_damaged_store_aside(const fs::path& path, const std::string& id,
                                                   const std::string& damage) {
  auto aside = base::set_aside_logged(path, path.filename().string() + " профиля " + id + " повреждён: " + damage);
  if (!aside) return std::nullopt;
  return aside->filename().string();
}

std::string kept_as(const std::optional<std::string>& aside) {
  return aside ? " Повреждённый файл сохранён как " + *aside + "." : std::string();
}

}  // namespace

Store default_store() { return Store{}; }

const json::Record<Store>& json_record(json::Tag<Store>) {
  static const json::Record<Store> record{"Store", {
      json::field("version", &Store::version),
      json::field("history", &Store::history),
      json::field("bookmarks", &Store::bookmarks),
      json::field("settings", &Store::settings),
      json::field("session", &Store::session),
      json::field<json::UsizeCodec>("session_active", &Store::session_active),
      json::field("site_rules", &Store::site_rules),
      json::field("last_clean", &Store::last_clean),
      json::field("workspaces", &Store::workspaces),
      json::field("workspace_active", &Store::workspace_active),
      json::field("themes", &Store::themes),
      json::field("saved_sets", &Store::saved_sets),
      json::field("ai_history", &Store::ai_history),
      json::field("shortcuts", &Store::shortcuts),
      json::field("profile_colors", &Store::profile_colors),
  }};
  return record;
}

bool read_store(json::Reader& reader, Store& out) { return json::read(reader, out); }

std::string store_file_text(const Store& store, HistoryPlace place) {
  // Member by member rather than on a copy: the lists left out here can be
  // long, and copying them on every save would be wasted work.
  const auto& record = json_record(json::Tag<Store>{});
  static const std::size_t history = record.find("history");
  static const std::size_t bookmarks = record.find("bookmarks");
  static const std::size_t session = record.find("session");
  static const std::size_t session_active = record.find("session_active");
  const bool lists_in_db = place == HistoryPlace::main_database;
  json::Writer writer(json::Style::indented);
  writer.begin_object();
  for (std::size_t i = 0; i < record.size(); ++i) {
    writer.key(record.field(i).name());
    const bool empty_list = i == session || (lists_in_db && (i == history || i == bookmarks));
    if (empty_list) {
      writer.begin_array();
      writer.end_array();
    } else if (i == session_active) {
      writer.u64(0);
    } else {
      record.write_member(writer, store, i);
    }
  }
  writer.end_object();
  return writer.take();
}

std::optional<Store> read_store_file(const fs::path& path) { return read_and_log(path); }

SaveOutcome save_store_file(const Store& store, const fs::path& dir, std::string_view profile_id,
                            HistoryPlace place) {
  const fs::path target = dir / kStoreFileName;
  const std::string text = store_file_text(store, place);
  // The reader sets a longer file aside as damaged: the one on disk stays.
  if (text.size() > base::kStoreFileMaxBytes) {
    log_error("store.json профиля " + std::string(profile_id) + " не сохранён: " + std::to_string(text.size()) +
              " байт, больше предела чтения " + std::to_string(base::kStoreFileMaxBytes));
    return SaveOutcome::failed;
  }
  if (auto current = base::read_file(target, base::kStoreFileMaxBytes); current && *current == text) return SaveOutcome::unchanged;
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows in the write below
  auto atomic = base::write_file_atomic(target, text, flushed());
  if (atomic) return SaveOutcome::written;
  log_error("не удалось сохранить store.json профиля " + std::string(profile_id) + ": " + atomic.error());
  auto direct = write_file_direct(target, text);
  if (direct) return SaveOutcome::written_directly;
  log_error("прямая запись store.json профиля " + std::string(profile_id) + " тоже не удалась: " + direct.error());
  return SaveOutcome::failed;
}

SaveOutcome save_profile_store(const Store& store, std::string_view profile_id, HistoryPlace place) {
  return save_store_file(store, profile_dir(profile_id), profile_id, place);
}

SaveOutcome save_current_store(const Store& store, HistoryPlace place) {
  return save_profile_store(store, current_profile_id(), place);
}

LoadedStore load_store_with_backup(const fs::path& dir, std::string_view profile_id) {
  const std::string id(profile_id);
  const fs::path primary = dir / kStoreFileName;
  const fs::path backup = dir / kStoreBackupFileName;
  StoreAttempt first = attempt_store_read(primary);
  if (first.store) {
    // The bytes that just parsed, written whole or not at all, so the backup
    // is always a readable file.
    auto copied = base::write_file_atomic(backup, first.bytes, flushed());
    if (!copied) log_warn("не удалось обновить резервную копию профиля " + id + ": " + copied.error());
    return {std::move(*first.store), LoadedStore::Source::file, std::nullopt};
  }
  // A damaged file goes aside before the load's save can write over it.
  std::optional<std::string> aside;
  if (first.damage) aside = set_damaged_store_aside(primary, id, *first.damage);
  StoreAttempt second = attempt_store_read(backup);
  if (second.store) {
    log_warn("store.json профиля " + id + " не прочитан, восстановлен из резервной копии");
    std::optional<std::string> notice;
    if (first.damage) {
      notice = "Файл настроек профиля был повреждён — восстановлен из резервной копии." + kept_as(aside);
    }
    return {std::move(*second.store), LoadedStore::Source::backup, std::move(notice)};
  }
  if (second.damage) (void)set_damaged_store_aside(backup, id, *second.damage);
  std::optional<std::string> notice;
  if (first.damage) notice = "Файл настроек профиля повреждён — настройки сброшены." + kept_as(aside);
  return {default_store(), LoadedStore::Source::fresh, std::move(notice)};
}

}  // namespace lumra::storage
