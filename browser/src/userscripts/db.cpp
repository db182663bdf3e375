/*
 * Opens the scripts database afresh for each use and keeps a trimmed error log in it.
 * open_userscripts_db prepares the folder, the connection settings and the tables in that order,
 * then hands the connection to its caller. record_script_error masks the message first, opens its
 * own connection and writes the row; a failure there is dropped, so logging an error does not fail
 * the caller.
 */
#include "userscripts/db.hpp"

#include <chrono>
#include <system_error>

#include "base/env_config.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "userscripts/meta.hpp"

namespace lumra::userscripts {
namespace {

// Each CREATE can be repeated over existing tables. user_version is set last, so a batch that
// breaks off earlier leaves it at 0 and the next open runs the batch again.
constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS scripts(id TEXT PRIMARY KEY, file TEXT NOT NULL, enabled INTEGER NOT NULL DEFAULT 1, "
    "source TEXT NOT NULL DEFAULT 'file', installed INTEGER NOT NULL DEFAULT 0, updated INTEGER NOT NULL DEFAULT 0, "
    "update_url TEXT NOT NULL DEFAULT '', last_check INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS gm_values(script_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
    "updated INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(script_id, key));"
    "CREATE TABLE IF NOT EXISTS errors(script_id TEXT NOT NULL, at INTEGER NOT NULL, message TEXT NOT NULL);"
    "PRAGMA user_version = 1;";

constexpr std::size_t kMaxMessage = 500;

}  // namespace

void trace_userscripts(std::string_view text) {
  if (base::process_env().startup_trace_on()) base::log_info("userscripts: " + std::string(text));
}

std::uint64_t unix_now_secs() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

std::expected<base::Database, std::string> open_userscripts_db(const std::filesystem::path& dir) {
  const auto start = std::chrono::steady_clock::now();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected("каталог скриптов: " + ec.message());
  auto db = base::Database::open(dir / kDbFile, base::sqlite_open::own_database);
  if (!db) return std::unexpected("userscripts.db: " + db.error());
  if (auto r = db->pragma_update("journal_mode", "WAL"); !r) return std::unexpected("WAL скриптов: " + r.error());
  if (auto r = db->pragma_update("synchronous", "NORMAL"); !r) return std::unexpected("sync скриптов: " + r.error());
  if (auto r = db->set_busy_timeout(); !r) return std::unexpected("busy_timeout скриптов: " + r.error());
  // A version that cannot be read counts as 0 and only reruns the schema, which leaves existing
  // tables alone.
  const std::int64_t version = db->user_version().value_or(0);
  if (version <= 0) {
    if (auto r = db->execute_batch(kSchema); !r) return std::unexpected("схема userscripts.db: " + r.error());
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  trace_userscripts("open_db " + std::to_string(ms.count()) + " ms (version " + std::to_string(version) +
                    ", schema " + (version > 0 ? "ok" : "created") + ")");
  return db;
}

std::string mask_error_message(std::string_view rest) {
  std::string out;
  while (out.size() < kMaxMessage) {
    const std::string lower = base::to_ascii_lower(rest);
    const std::size_t http = lower.find("http://");
    const std::size_t https = lower.find("https://");
    // npos is the largest value, so min picks the earlier match, or npos when neither is found.
    const std::size_t at = std::min(http, https);
    if (at == std::string::npos) {
      out.append(rest);
      break;
    }
    out.append(rest.substr(0, at));
    out.append("[url]");
    std::size_t end = at;
    while (end < rest.size() && rest[end] != '"' && rest[end] != '\'' && white_space_at(rest, end) == 0) ++end;
    rest.remove_prefix(end);
    if (rest.empty()) break;
  }
  return std::string(base::utf8_prefix(out, kMaxMessage));
}

// The insert comes before the trim: with 50 rows stored the new one makes 51, and the row with the
// smallest time goes.
void record_script_error(const std::filesystem::path& dir, std::string_view script_id, std::string_view message) {
  const std::string masked = mask_error_message(message);
  auto db = open_userscripts_db(dir);
  if (!db) return;
  (void)db->execute("INSERT INTO errors(script_id, at, message) VALUES(?1, ?2, ?3)", script_id, unix_now_secs(),
                    masked);
  (void)db->execute(
      "DELETE FROM errors WHERE script_id=?1 AND rowid NOT IN "
      "(SELECT rowid FROM errors WHERE script_id=?1 ORDER BY at DESC LIMIT 50)",
      script_id);
}

}  // namespace lumra::userscripts
