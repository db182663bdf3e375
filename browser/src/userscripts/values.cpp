/*
 * Loads, writes and deletes per-script values as JSON text rows in the userscript database. No
 * connection or other state is kept between calls, so each function opens the database from the
 * directory it is given. A write dumps the value to JSON, adds up what the script already stores,
 * checks the quota and only then upserts the row. A load parses each row's text back into one
 * object.
 */
#include "userscripts/values.hpp"

#include <algorithm>
#include <system_error>

#include "base/json_value.hpp"
#include "userscripts/db.hpp"

namespace lumra::userscripts {
namespace {

// The error_code overload keeps this from throwing on a filesystem error; such an error reads as
// "no database".
bool db_exists(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::exists(dir / kDbFile, ec);
}

}  // namespace

nlohmann::json load_gm_values(const std::filesystem::path& dir, std::string_view script_id) {
  nlohmann::json out = nlohmann::json::object();
  if (!db_exists(dir)) return out;
  auto db = open_userscripts_db(dir);
  if (!db) return out;
  auto st = db->prepare("SELECT key, value FROM gm_values WHERE script_id=?1");
  if (!st || !st->bind_all(script_id)) return out;
  while (true) {
    auto row = st->step();
    if (!row || !*row) break;
    // A row whose key or value is not text, or whose text does not parse below, is passed over
    // alone; the other values still load.
    if (st->column_type(0) != base::SqlType::text || st->column_type(1) != base::SqlType::text) continue;
    auto parsed = json::parse_value(st->column_text(1));
    if (!parsed) continue;
    out[st->column_text(0)] = std::move(*parsed);
  }
  return out;
}

std::expected<void, std::string> gm_set_value(const std::filesystem::path& dir, std::string_view script_id,
                                              std::string_view key, const nlohmann::json& value,
                                              std::uint64_t limit) {
  if (key.empty() || key.size() > 256) return std::unexpected("ключ значения: 1–256 символов");
  const std::string text = json::dump(value);
  std::uint64_t usage = 0;
  if (db_exists(dir)) {
    if (auto db = open_userscripts_db(dir)) {
      auto used = db->query_int64(
          "SELECT COALESCE(SUM(LENGTH(key) + LENGTH(value)), 0) FROM gm_values WHERE script_id=?1", script_id);
      if (used && *used > 0) usage = static_cast<std::uint64_t>(*used);
    }
  }
  auto db = open_userscripts_db(dir);
  if (!db) return std::unexpected("userscripts.db недоступен");
  if (auto st = db->prepare("SELECT LENGTH(value) FROM gm_values WHERE script_id=?1 AND key=?2");
      st && st->bind_all(script_id, key)) {
    // The value about to be replaced does not count against the quota: with 1000 used and an old
    // value of 300, usage becomes 700. The comparison keeps the unsigned subtraction from
    // wrapping.
    if (auto row = st->step(); row && *row) {
      const auto old = static_cast<std::uint64_t>(std::max<std::int64_t>(st->column_int64(0), 0));
      usage = usage > old ? usage - old : 0;
    }
  }
  // The caller's limit can lower the built-in cap but not raise it. A write that lands exactly on
  // the quota passes.
  const std::uint64_t quota = std::min(limit, kMaxScriptStorage);
  if (usage + key.size() + text.size() > quota)
    return std::unexpected("хранилище скрипта заполнено (" + std::to_string(quota / 1'048'576) + " МБ)");
  auto writer = open_userscripts_db(dir);
  if (!writer) return std::unexpected(writer.error());
  auto done = writer->execute(
      "INSERT INTO gm_values(script_id, key, value, updated) VALUES(?1, ?2, ?3, ?4) "
      "ON CONFLICT(script_id, key) DO UPDATE SET value=?3, updated=?4",
      script_id, key, text, unix_now_secs());
  if (!done) return std::unexpected("запись значения: " + done.error());
  return {};
}

std::expected<void, std::string> gm_delete_value(const std::filesystem::path& dir, std::string_view script_id,
                                                 std::string_view key) {
  auto db = open_userscripts_db(dir);
  if (!db) return std::unexpected(db.error());
  // Deleting a key that has no row matches nothing and still counts as success.
  auto done = db->execute("DELETE FROM gm_values WHERE script_id=?1 AND key=?2", script_id, key);
  if (!done) return std::unexpected("удаление значения: " + done.error());
  return {};
}

}  // namespace lumra::userscripts
