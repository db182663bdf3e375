/*
 * Joins the script files of a folder with their database rows by the id parsed from each file's
 * code, and keeps the result as one shared, immutable list. load builds a list without touching
 * the shared one; reload and the first snapshot publish it under lock_, and find copies a single
 * script out of it. Installing writes the row, then the file, then reloads. Switching and deleting
 * look the script up first and reload last, so the new list is published only after the disk work
 * has succeeded.
 */
#include "userscripts/store.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "userscripts/db.hpp"
#include "userscripts/script_total.hpp"

namespace lumra::userscripts {
namespace {

constexpr std::string_view kMarker = "==UserScript==";

// The part of a script that its file cannot tell. The defaults are those of a script without a
// row: enabled, with no times known.
struct ScriptRow {
  bool enabled = true;
  std::string source;
  std::string update_url;
  std::uint64_t installed = 0;
  std::uint64_t updated = 0;
};

// SQLite integers are signed; a plain cast would turn a stored -1 into a time of about 1.8e19, so
// negative values become 0, which stands for unknown.
std::uint64_t non_negative(std::int64_t v) { return v > 0 ? static_cast<std::uint64_t>(v) : 0; }

long long ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Rows keyed by script id. A failure to open or query gives an empty map instead of an error, and
// load then takes what the files themselves say.
std::unordered_map<std::string, ScriptRow> load_rows(const std::filesystem::path& dir) {
  std::unordered_map<std::string, ScriptRow> rows;
  const auto start = std::chrono::steady_clock::now();
  std::error_code ec;
  // Asked before opening, so that merely listing scripts leaves no database behind.
  if (!std::filesystem::exists(dir / kDbFile, ec)) {
    trace_userscripts("rows: БД ещё нет, 0 записей");
    return rows;
  }
  auto db = open_userscripts_db(dir);
  if (!db) return rows;
  auto st = db->prepare("SELECT id, enabled, source, update_url, installed, updated FROM scripts");
  if (!st) return rows;
  const auto query_start = std::chrono::steady_clock::now();
  using base::SqlType;
  static constexpr SqlType kTypes[] = {SqlType::text,    SqlType::integer, SqlType::text,
                                       SqlType::text,    SqlType::integer, SqlType::integer};
  while (true) {
    auto more = st->step();
    // A failed step ends the loop just as the last row does; the rows read before it are still
    // used.
    if (!more || !*more) break;
    bool readable = true;
    // SQLite does not hold a column to its declared type, so each value is checked before it is
    // converted. One NULL or mistyped column drops that row alone, and its script is then treated
    // as having none.
    for (int c = 0; c < 6; ++c) readable = readable && st->column_type(c) == kTypes[c];
    if (!readable) continue;
    rows[st->column_text(0)] = ScriptRow{.enabled = st->column_int64(1) != 0,
                                         .source = st->column_text(2),
                                         .update_url = st->column_text(3),
                                         .installed = non_negative(st->column_int64(4)),
                                         .updated = non_negative(st->column_int64(5))};
  }
  trace_userscripts("rows: query " + std::to_string(ms_since(query_start)) + " ms, всего " +
                    std::to_string(ms_since(start)) + " ms");
  return rows;
}

// The name is joined to the scripts folder, so it must stay a single path component. The test for
// ".." looks anywhere in the name, so "a..js" is refused as well as "../a.js".
bool valid_file_name(std::string_view file) {
  return !file.empty() && file.find('/') == std::string_view::npos && file.find('\\') == std::string_view::npos &&
         file.find("..") == std::string_view::npos;
}

}  // namespace

std::string err_scripts_dir(std::string_view cause) { return "папка скриптов: " + std::string(cause); }
std::string err_script_write(std::string_view cause) { return "запись скрипта: " + std::string(cause); }

// Works as a resumable scan: the iterator is left behind the returned file, so calling again with
// the same iterator continues the listing.
std::optional<std::filesystem::path> next_js_file(std::filesystem::directory_iterator& it) {
  std::error_code ec;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const std::filesystem::path path = it->path();
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) continue;
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    // The search from index 1 wants a dot that is not the first character: "a.js" and ".a.js"
    // pass, while ".js" is a hidden file without an extension and is skipped.
    if (dot == std::string::npos || name.find('.', 1) == std::string::npos) continue;
    if (!base::equals_ignore_ascii_case(std::string_view(name).substr(dot + 1), "js")) continue;
    // The path was copied out above, because advancing changes the entry. If advancing fails, the
    // iterator is set to the end: this file is still returned and the next call gives none.
    it.increment(ec);
    if (ec) it = std::filesystem::directory_iterator();
    return path;
  }
  return std::nullopt;
}

// An empty std::function throws when called, so a missing clock is replaced by the system one here
// and now_ can be called without a check.
ScriptStore::ScriptStore(std::filesystem::path dir, Now now)
    : dir_(std::move(dir)), now_(now ? std::move(now) : Now(unix_now_secs)) {}

std::vector<InstalledScript> ScriptStore::load(std::vector<std::string>* too_large) const {
  const auto start = std::chrono::steady_clock::now();
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  const auto rows = load_rows(dir_);
  trace_userscripts("load: rows " + std::to_string(ms_since(start)) + " ms, " + std::to_string(rows.size()) +
                    " записей");
  std::vector<InstalledScript> list;
  std::filesystem::directory_iterator it(dir_, ec);
  if (ec) return list;
  std::vector<std::filesystem::path> paths;
  while (auto path = next_js_file(it)) paths.push_back(std::move(*path));
  // Directory order is unspecified. Sorting by raw bytes makes the list repeatable ("B.js" comes
  // before "a.js") and also decides which files get the shared size budget first.
  std::ranges::sort(paths, [](const auto& a, const auto& b) { return a.native() < b.native(); });
  trace_userscripts("load: read_dir " + std::to_string(ms_since(start)) + " ms, " + std::to_string(paths.size()) +
                    " файлов");
  std::size_t total = 0;
  for (const auto& path : paths) {
    const auto file_start = std::chrono::steady_clock::now();
    // The size is known before the read: a file that cannot fit is never
    // read into memory.
    const auto size = std::filesystem::file_size(path, ec);
    // The budget is not closed by the first file that misses it: with 10 MiB taken of 16 MiB, a 7
    // MiB file is left out, yet a later 5 MiB one is still loaded. When the size cannot be read,
    // the decision is left to the read below.
    if (!ec && size <= kScriptFileMaxBytes && total + size > kScriptsTotalMaxBytes) {
      if (too_large) too_large->push_back(base::to_valid_utf8(path.filename().native()));
      continue;
    }
    auto text = base::read_file(path, kScriptFileMaxBytes);
    // On failure file_size returns the largest possible value, which would pass the comparison, so
    // ec is tested after the call. Only files that are really over the limit are named; other
    // unreadable ones are skipped without a name.
    if (!text && too_large && std::filesystem::file_size(path, ec) > kScriptFileMaxBytes && !ec) {
      too_large->push_back(base::to_valid_utf8(path.filename().native()));
    }
    if (!text || !base::is_valid_utf8(*text)) continue;
    // The file may have grown since its size was asked.
    if (total + text->size() > kScriptsTotalMaxBytes) {
      if (too_large) too_large->push_back(base::to_valid_utf8(path.filename().native()));
      continue;
    }
    const auto read_ms = ms_since(file_start);
    const std::string name = base::to_valid_utf8(path.filename().native());
    const auto id_start = std::chrono::steady_clock::now();
    // The row can be found only by id, and the id comes from parsing, so the text is parsed once
    // for the id and once more with the on/off state the row holds.
    const std::string id = parse_userscript_meta(*text, name, true).id;
    const auto row = rows.find(id);
    const auto id_ms = ms_since(id_start);
    const auto meta_start = std::chrono::steady_clock::now();
    InstalledScript entry;
    // Only the ScriptMeta part is assigned; code is filled in last, when the text is no longer
    // needed for parsing.
    static_cast<ScriptMeta&>(entry) =
        parse_userscript_meta(*text, name, row != rows.end() ? row->second.enabled : true);
    const auto meta_ms = ms_since(meta_start);
    if (row != rows.end()) {
      entry.source = row->second.source.empty() ? "file" : row->second.source;
      entry.installed = row->second.installed;
      entry.updated = row->second.updated;
      // The address stored at install wins over the one in the header; an empty one leaves the
      // header's in place.
      if (!row->second.update_url.empty()) entry.update_url = row->second.update_url;
    }
    if (entry.id.empty()) continue;
    // Counted only for a script that enters the list, and before the move below, which leaves the
    // text without its content.
    total += text->size();
    entry.code = std::move(*text);
    list.push_back(std::move(entry));
    trace_userscripts("load: файл " + name + ": чтение " + std::to_string(read_ms) + " ms, id " +
                      std::to_string(id_ms) + " ms, meta " + std::to_string(meta_ms) + " ms, всего " +
                      std::to_string(ms_since(file_start)) + " ms");
  }
  trace_userscripts("load: done " + std::to_string(ms_since(start)) + " ms, " + std::to_string(list.size()) +
                    " скриптов");
  return list;
}

// The slow load runs before the lock is taken, so readers wait only for the two assignments. The
// list and the skipped names change under one lock and so belong to the same load.
void ScriptStore::reload() {
  std::vector<std::string> too_large;
  auto fresh = std::make_shared<const std::vector<InstalledScript>>(load(&too_large));
  std::unique_lock guard(lock_);
  list_ = std::move(fresh);
  too_large_ = std::move(too_large);
}

std::vector<std::string> ScriptStore::too_large_files() const {
  std::shared_lock guard(lock_);
  return too_large_;
}

std::shared_ptr<const std::vector<InstalledScript>> ScriptStore::snapshot() const {
  {
    std::shared_lock guard(lock_);
    if (list_) return list_;
  }
  // First use: the list starts as one load.
  auto fresh = std::make_shared<const std::vector<InstalledScript>>(load());
  std::unique_lock guard(lock_);
  // Several threads may get here together, each with its own load. The first to take the lock sets
  // the list, and the others drop theirs and return that one, as they do when a reload finished in
  // between.
  if (!list_) list_ = std::move(fresh);
  return list_;
}

std::optional<InstalledScript> ScriptStore::find(std::string_view id) const {
  // The local pointer keeps the list alive during the search even if a reload replaces it; the
  // result is a copy for the same reason.
  const auto list = snapshot();
  const auto it = std::ranges::find_if(*list, [&](const InstalledScript& s) { return s.id == id; });
  if (it == list->end()) return std::nullopt;
  return *it;
}

// For example, a row installed at 100 and reinstalled at 200 ends with installed 100 and updated
// 200; one whose installed is 0 gets 200 for both. The enabled value passed in counts only when
// the row is new.
std::expected<void, std::string> ScriptStore::save_script_row(const ScriptMeta& r) const {
  auto db = open_userscripts_db(dir_);
  if (!db) return std::unexpected(db.error());
  // A reinstall keeps the first install time and the user's on/off choice.
  auto done = db->execute(
      "INSERT INTO scripts(id, file, enabled, source, installed, updated, update_url) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) "
      "ON CONFLICT(id) DO UPDATE SET file=?2, source=?4, update_url=?7, updated=?6, "
      "installed=CASE WHEN scripts.installed <> 0 THEN scripts.installed ELSE ?5 END",
      r.id, r.file, r.enabled, r.source, r.installed, r.updated, r.update_url);
  if (!done) return std::unexpected("сохранение скрипта: " + done.error());
  return {};
}

std::expected<ScriptMeta, std::string> ScriptStore::install_script_code(std::string_view code, std::string_view file,
                                                                        std::string_view source,
                                                                        std::string_view update_url, bool enabled) {
  if (!valid_file_name(file)) return std::unexpected("Недопустимое имя файла скрипта.");
  // The parser would accept plain code as a legacy script, so an install asks for the marker
  // itself. Files put into the folder by hand are not held to this.
  if (code.find(kMarker) == std::string_view::npos) return std::unexpected("В коде нет блока ==UserScript==.");
  ScriptMeta record = parse_userscript_meta(code, file, enabled);
  if (record.id.empty()) return std::unexpected("Не удалось прочитать метаданные скрипта.");
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return std::unexpected(err_scripts_dir(ec.message()));
  record.source = std::string(source);
  if (!update_url.empty()) record.update_url = std::string(update_url);
  record.installed = record.updated = now_();
  // The row goes first: a row without its file is not a script, so a crash
  // or a failure before the file lands leaves the script out whole, never
  // a file without where it came from.
  if (auto saved = save_script_row(record); !saved) return std::unexpected(saved.error());
  // An update replaces the file whole: readers see the old code or the new.
  const auto written = base::write_file_atomic(dir_ / std::filesystem::path(std::string(file)), code,
                                               base::AtomicWriteOptions{}.with_temp_name(base::TempName::append));
  if (!written) return std::unexpected(err_script_write(written.error()));
  reload();
  return record;
}

std::expected<ScriptMeta, std::string> ScriptStore::install_catalog_code(std::uint64_t catalog_id,
                                                                         std::string_view code, std::string_view file,
                                                                         std::string_view update_url) {
  const std::string source = "greasyfork:" + std::to_string(catalog_id);
  if (code.find(kMarker) == std::string_view::npos) return std::unexpected("В коде нет блока ==UserScript==.");
  const ScriptMeta meta = parse_userscript_meta(code, file, true);
  if (meta.id.empty()) return std::unexpected("Не удалось прочитать метаданные скрипта.");
  // The row is keyed by id alone, so another source's script with this id would have its row taken
  // over. The same catalog number passes, which is how an update gets through.
  if (auto installed = find(meta.id); installed && installed->source != source)
    return std::unexpected("Скрипт с таким же внутренним ID уже установлен из другого источника.");
  return install_script_code(code, file, source, update_url, true);
}

std::expected<void, std::string> ScriptStore::set_script_enabled(std::string_view id, bool enabled) {
  const auto script = find(id);
  if (!script) return std::unexpected("скрипт не найден");
  auto db = open_userscripts_db(dir_);
  if (!db) return std::unexpected(db.error());
  // A file dropped into the folder has no row yet, so the insert creates one from the listed
  // values; on an existing row only enabled changes.
  auto done = db->execute(
      "INSERT INTO scripts(id, file, enabled, source, installed, updated, update_url) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(id) DO UPDATE SET enabled=?3",
      id, script->file, enabled, script->source, script->installed, script->updated, script->update_url);
  if (!done) return std::unexpected("переключатель скрипта: " + done.error());
  reload();
  return {};
}

std::expected<void, std::string> ScriptStore::delete_userscript(std::string_view id) {
  const auto script = find(id);
  if (!script) return std::unexpected("скрипт не найден");
  const auto path = dir_ / std::filesystem::path(script->file);
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone is still found and
  // removed, and its target is never touched. A file that is already missing is no error: the rows
  // are still cleaned up.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    std::filesystem::remove(path, ec);
    if (ec) return std::unexpected("удаление файла скрипта: " + ec.message());
  }
  auto db = open_userscripts_db(dir_);
  if (!db) return std::unexpected(db.error());
  if (auto done = db->execute("DELETE FROM scripts WHERE id=?1", id); !done)
    return std::unexpected("удаление скрипта: " + done.error());
  // Values the script stored go with it, so a later install under the same id does not find them.
  if (auto done = db->execute("DELETE FROM gm_values WHERE script_id=?1", id); !done)
    return std::unexpected("удаление скрипта: " + done.error());
  reload();
  return {};
}

}  // namespace lumra::userscripts
