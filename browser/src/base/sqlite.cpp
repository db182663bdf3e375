/*
 * Wraps SQLite connections, prepared statements and transactions in owning objects and turns
 * result codes into error texts. A Database prepares a Statement, values are bound to it, step()
 * runs it, and the columns are read while a row is current. Statement and Transaction keep a plain
 * copy of the connection pointer, so the Database has to outlive both. Each move leaves a null
 * handle behind, which the destructors accept. The last function works on files alone and sets a
 * damaged database aside under another name.
 */
#include "base/sqlite.hpp"

#include "base/bounded_file.hpp"
#include "base/damaged_copies.hpp"

#include <sqlite3.h>

#include <cstring>

#include "base/text.hpp"

namespace lumra::base {

// The header repeats SQLite's numbers so that its users need not include sqlite3.h. These checks
// stop the build if a number differs; column_type() relies on them, as it casts SQLite's type code
// straight to SqlType.
static_assert(sqlite_open::read_only == SQLITE_OPEN_READONLY);
static_assert(sqlite_open::read_write == SQLITE_OPEN_READWRITE);
static_assert(sqlite_open::create == SQLITE_OPEN_CREATE);
static_assert(sqlite_open::uri == SQLITE_OPEN_URI);
static_assert(sqlite_open::no_mutex == SQLITE_OPEN_NOMUTEX);
static_assert(sqlite_open::full_mutex == SQLITE_OPEN_FULLMUTEX);
static_assert(sqlite_open::own_database == 0x8046);
static_assert(static_cast<int>(SqlType::integer) == SQLITE_INTEGER);
static_assert(static_cast<int>(SqlType::real) == SQLITE_FLOAT);
static_assert(static_cast<int>(SqlType::text) == SQLITE_TEXT);
static_assert(static_cast<int>(SqlType::blob) == SQLITE_BLOB);
static_assert(static_cast<int>(SqlType::null) == SQLITE_NULL);

namespace {

constexpr int kBusyTimeoutMs = 2000;

// The connection's text is used only when its current error code equals rc; otherwise it could
// describe a different call.
std::string message_of(sqlite3* db, int rc) {
  // The connection's message describes the last failure; fall back to the
  // code's generic text when there is no connection.
  if (db != nullptr && sqlite3_errcode(db) == rc) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

bool is_identifier(std::string_view s) {
  if (s.empty() || is_ascii_digit(s.front())) return false;
  for (char c : s) {
    if (!is_ascii_alnum(c) && c != '_') return false;
  }
  return true;
}

// Splits at the first dot, so "main.user_version" passes, while "a.b.c" fails because "b.c" still
// holds a dot.
bool is_pragma_name(std::string_view name) {
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return is_identifier(name);
  return is_identifier(name.substr(0, dot)) && is_identifier(name.substr(dot + 1));
}

// "WAL", "2000" and "-2000" pass; a lone "-" and "1.5" do not.
bool is_pragma_value(std::string_view value) {
  if (is_identifier(value)) return true;
  std::string_view digits = value;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// A comment counts as text too, so "SELECT 1; -- note" is refused by prepare().
bool only_blanks_or_semicolons(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    if (*p != ';' && !is_ascii_white_space(*p) && *p != '\v') return false;
  }
  return true;
}

std::expected<void, std::string> exec_simple(sqlite3* db, const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  if (rc == SQLITE_OK) return {};
  std::string message = error ? error : sqlite3_errstr(rc);
  // SQLite allocated this text, so it is freed with SQLite's own function once copied; a null
  // pointer is accepted.
  sqlite3_free(error);
  return std::unexpected(std::move(message));
}

}  // namespace

// --- Statement -------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test a self-assignment would finalize the statement it is meant to keep.
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

std::expected<void, std::string> Statement::check_bind(int rc) {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(message_of(db_, rc));
}

// Reached from bind() for unsigned values above 9223372036854775807. SQLite is not called then, so
// the parameter keeps whatever it was bound to before.
std::expected<void, std::string> Statement::out_of_range(int index) {
  return std::unexpected("parameter " + std::to_string(index) + ": value out of the signed 64-bit range");
}

std::expected<void, std::string> Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_, index)); }

std::expected<void, std::string> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

std::expected<void, std::string> Statement::bind_double(int index, double value) {
  return check_bind(sqlite3_bind_double(stmt_, index, value));
}

std::expected<void, std::string> Statement::bind_text(int index, std::string_view value) {
  // An empty view may have a null data pointer, which SQLite would bind as
  // NULL; an empty text must stay an empty text.
  const char* data = value.data() != nullptr ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may go
  // away before step(). The explicit size means the text needs no terminator.
  return check_bind(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, std::string> Statement::bind_blob(int index, std::span<const std::uint8_t> value) {
  // An empty span may have a null data pointer, which would bind NULL; a zero-length zeroblob
  // stays an empty blob.
  if (value.empty()) return check_bind(sqlite3_bind_zeroblob(stmt_, index, 0));
  return check_bind(sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

void Statement::clear_bindings() { sqlite3_clear_bindings(stmt_); }

// sqlite3_reset returns the error of the last run again; step() has already reported it, so the
// result is dropped.
void Statement::reset() { sqlite3_reset(stmt_); }

std::expected<bool, std::string> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Copied before the reset below, since that is another call on the same connection and may touch
  // its error state.
  std::string message = message_of(db_, rc);
  // Leaves the statement reusable after a failure.
  sqlite3_reset(stmt_);
  return std::unexpected(std::move(message));
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name ? name : "";
}

SqlType Statement::column_type(int column) const { return static_cast<SqlType>(sqlite3_column_type(stmt_, column)); }

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::column_text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);  // after the text call, as SQLite asks
  // Building from pointer and size keeps NUL characters inside the text.
  return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::vector<std::uint8_t> Statement::column_blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both become an
  // empty vector; column_is_null() tells them apart.
  if (data == nullptr || size <= 0) return {};
  return std::vector<std::uint8_t>(data, data + size);
}

std::optional<std::string> Statement::column_optional_text(int column) const {
  // The type is asked before the value is read, because a conversion by a column call can leave
  // the reported type undefined.
  if (column_is_null(column)) return std::nullopt;
  return column_text(column);
}

std::optional<std::int64_t> Statement::column_optional_int64(int column) const {
  if (column_is_null(column)) return std::nullopt;
  return column_int64(column);
}

std::expected<std::int64_t, std::string> execute_statement(Statement& statement) {
  auto row = statement.step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (*row) {
    // A statement left on a row stays active and can hold its read lock, so it is reset before the
    // error is returned.
    statement.reset();
    return std::unexpected(std::string("statement returned a result row"));
  }
  // The count belongs to the latest INSERT, UPDATE or DELETE on the connection. A statement such
  // as CREATE TABLE leaves the earlier count standing. The statement itself is not reset here, so
  // the caller does that before running it again.
  return sqlite3_changes64(sqlite3_db_handle(statement.handle()));
}

// --- Transaction -----------------------------------------------------------

Transaction::~Transaction() { rollback(); }

std::expected<void, std::string> Transaction::commit() {
  if (db_ == nullptr) return std::unexpected(std::string("transaction already finished"));
  auto result = exec_simple(db_, "COMMIT");
  // The handle is cleared only on success. After a failed COMMIT, for example on a busy database,
  // the caller can try again, and otherwise the destructor rolls back.
  if (result) db_ = nullptr;
  return result;
}

void Transaction::rollback() {
  // Null after a commit, a rollback or a move, which makes repeated calls and the destructor
  // harmless.
  if (db_ == nullptr) return;
  // Only when a transaction is still open: SQLite may have rolled back on
  // its own after some errors, and a second ROLLBACK would just fail.
  if (sqlite3_get_autocommit(db_) == 0) (void)exec_simple(db_, "ROLLBACK");
  db_ = nullptr;
}

// --- Database --------------------------------------------------------------

std::expected<Database, std::string> Database::open(const std::filesystem::path& path, int flags) {
  const std::string& name = path.native();
  // c_str() would end at the NUL and SQLite would open a file with a shorter name.
  if (name.find('\0') != std::string::npos) return std::unexpected(std::string("path contains a NUL character"));
  if (!is_valid_utf8(name)) return std::unexpected(std::string("path is not valid UTF-8"));
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a connection, which holds the detailed message and has to
    // be closed. The message is therefore copied before the close.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return std::unexpected(std::move(message));
  }
  // Keeps results to the primary codes, so a lock conflict is SQLITE_BUSY (5) and not a variant
  // such as SQLITE_BUSY_RECOVERY (261).
  sqlite3_extended_result_codes(db, 0);
  return Database(db);
}

std::expected<Database, std::string> Database::open_own(const std::filesystem::path& path) {
  auto db = open(path, sqlite_open::own_database);
  if (!db) return db;
  if (auto configured = db->configure(); !configured) return std::unexpected(std::move(configured.error()));
  return db;
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    // The old connection is closed before the new one is taken over, so statements prepared on it
    // should be gone by then.
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Database::~Database() { sqlite3_close_v2(db_); }

std::expected<void, std::string> Database::configure() {
  if (auto r = pragma_update("journal_mode", "WAL"); !r) return r;
  if (auto r = pragma_update("synchronous", "NORMAL"); !r) return r;
  return set_busy_timeout();
}

std::expected<void, std::string> Database::pragma_update(std::string_view name, std::string_view value) {
  if (!is_pragma_name(name)) return std::unexpected("invalid pragma name: " + std::string(name));
  if (!is_pragma_value(value)) return std::unexpected("invalid pragma value: " + std::string(value));
  std::string sql = "PRAGMA ";
  sql.append(name).append(" = ").append(value);
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  for (;;) {
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return {};
  }
}

std::expected<void, std::string> Database::set_busy_timeout() {
  return pragma_update("busy_timeout", std::to_string(kBusyTimeoutMs));
}

std::expected<std::string, std::string> Database::pragma_query(std::string_view name) {
  if (!is_pragma_name(name)) return std::unexpected("invalid pragma name: " + std::string(name));
  auto statement = prepare("PRAGMA " + std::string(name));
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::string();
  return statement->column_text(0);
}

// SQLite keeps this number in the database file and starts it at 0, which is how a caller
// recognises a database without a schema.
std::expected<std::int64_t, std::string> Database::user_version() { return query_int64("PRAGMA user_version"); }

std::expected<void, std::string> Database::set_user_version(std::int64_t version) {
  return pragma_update("user_version", std::to_string(version));
}

std::expected<Statement, std::string> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) return std::unexpected(message_of(db_, rc));
  // SQLite reports success with a null statement when the text is empty or holds only blanks and
  // comments.
  if (stmt == nullptr) return std::unexpected(std::string("empty statement"));
  // Ownership is taken before the tail is checked, so a refused statement is finalized too. For
  // "SELECT 1; SELECT 2" the tail is " SELECT 2" and the call fails without running either.
  Statement statement(db_, stmt);
  if (tail != nullptr && !only_blanks_or_semicolons(tail, sql.data() + sql.size())) {
    return std::unexpected(std::string("more than one statement"));
  }
  return statement;
}

std::expected<void, std::string> Database::execute_batch(std::string_view sql) {
  // The copy supplies the terminator sqlite3_exec needs. Execution stops at the first error and
  // the statements before it keep their effect, unless the caller has opened a transaction around
  // the batch.
  return exec_simple(db_, std::string(sql).c_str());
}

std::expected<Transaction, std::string> Database::begin(TransactionKind kind) {
  // Deferred takes no lock until the first read or write, and immediate takes the write lock at
  // once. BEGIN fails while another transaction is open on this connection, as SQLite does not
  // nest them.
  const char* sql = kind == TransactionKind::immediate   ? "BEGIN IMMEDIATE"
                    : kind == TransactionKind::exclusive ? "BEGIN EXCLUSIVE"
                                                         : "BEGIN DEFERRED";
  if (auto r = exec_simple(db_, sql); !r) return std::unexpected(std::move(r.error()));
  return Transaction(db_);
}

std::expected<void, std::string> Database::vacuum_into(const std::filesystem::path& path) {
  // SQLite refuses VACUUM while a transaction is open on the connection. The change count has no
  // meaning here and is dropped.
  auto changed = execute("VACUUM INTO ?1", path.string());
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

// Describes the most recent failed call, so it is read right after the failure, before another
// call on the connection replaces it.
std::string Database::error_message() const { return db_ ? sqlite3_errmsg(db_) : "no connection"; }

// Expects that no connection has the database open, since on Linux an open one would go on using
// the renamed file. Once the main file has moved, later failures are ignored and the new name is
// returned.
std::optional<std::filesystem::path> move_broken_db_aside(const std::filesystem::path& db_path) {
  namespace fs = std::filesystem;
  const auto beside = [&](const fs::path& p, std::string_view suffix) { return fs::path(p.string() + std::string(suffix)); };
  std::error_code ec;
  const fs::path aside = broken_copy_name(db_path);
  fs::rename(db_path, aside, ec);
  // Nothing has been moved at this point, so the database and its side files stay together.
  if (ec) return std::nullopt;
  // SQLite finds a WAL by adding "-wal" to the database name. The WAL takes the new name as well,
  // so its changes stay with the copy and are not applied to a new database under the old name.
  const fs::path wal = beside(db_path, "-wal");
  if (fs::exists(fs::symlink_status(wal, ec))) fs::rename(wal, beside(aside, "-wal"), ec);
  prune_broken_copies(db_path);
  // The shared-memory index is rebuilt from the WAL; a stale one must not
  // meet the restored file.
  fs::remove(beside(db_path, "-shm"), ec);
  return aside;
}

}  // namespace lumra::base
