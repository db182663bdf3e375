#pragma once

// A small RAII helper over SQLite's C interface: the one way the browser
// opens, configures and queries its databases (main, userscripts,
// passwords) and reads other browsers' databases during import.
//
// Rules it carries: every value reaches a statement as a bound parameter
// (prepare + bind), never by building SQL text from it; errors are values
// holding SQLite's own message. A Database and its Statements belong to one
// thread at a time (the browser opens its connections without SQLite's own
// mutex and guards them with its own lock).

#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lumra::base {

// SQLite's open flags (the values of SQLITE_OPEN_*, checked against
// sqlite3.h in sqlite.cpp), so callers need not include sqlite3.h.
namespace sqlite_open {
inline constexpr int read_only = 0x00000001;
inline constexpr int read_write = 0x00000002;
inline constexpr int create = 0x00000004;
inline constexpr int uri = 0x00000040;
inline constexpr int no_mutex = 0x00008000;
inline constexpr int full_mutex = 0x00010000;
// The flags of the browser's own databases: read-write, create, URI names,
// no per-connection mutex (0x8046).
inline constexpr int own_database = read_write | create | uri | no_mutex;
}  // namespace sqlite_open

// Column / value types as SQLite reports them.
enum class SqlType { integer = 1, real = 2, text = 3, blob = 4, null = 5 };

class Database;

// A prepared statement. Parameters are numbered from 1 (?1, ?2, ...); columns
// from 0. Must not outlive the Database that prepared it.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // --- binding ---
  [[nodiscard]] std::expected<void, std::string> bind_null(int index);
  [[nodiscard]] std::expected<void, std::string> bind_int64(int index, std::int64_t value);
  [[nodiscard]] std::expected<void, std::string> bind_double(int index, double value);
  [[nodiscard]] std::expected<void, std::string> bind_text(int index, std::string_view value);
  [[nodiscard]] std::expected<void, std::string> bind_blob(int index, std::span<const std::uint8_t> value);

  // bind() picks the kind from the C++ type: integers (an unsigned value
  // above the signed 64-bit range is an error, not a wrap), bool as 0/1,
  // floating point, texts, byte spans/vectors as blobs, nullptr and empty
  // optionals as NULL.
  [[nodiscard]] std::expected<void, std::string> bind(int index, std::nullptr_t) { return bind_null(index); }
  [[nodiscard]] std::expected<void, std::string> bind(int index, std::nullopt_t) { return bind_null(index); }
  [[nodiscard]] std::expected<void, std::string> bind(int index, double value) { return bind_double(index, value); }
  [[nodiscard]] std::expected<void, std::string> bind(int index, float value) { return bind_double(index, value); }
  [[nodiscard]] std::expected<void, std::string> bind(int index, std::string_view value) {
    return bind_text(index, value);
  }
  [[nodiscard]] std::expected<void, std::string> bind(int index, const std::string& value) {
    return bind_text(index, value);
  }
  [[nodiscard]] std::expected<void, std::string> bind(int index, const char* value) {
    return value ? bind_text(index, value) : bind_null(index);
  }
  [[nodiscard]] std::expected<void, std::string> bind(int index, std::span<const std::uint8_t> value) {
    return bind_blob(index, value);
  }
  [[nodiscard]] std::expected<void, std::string> bind(int index, const std::vector<std::uint8_t>& value) {
    return bind_blob(index, value);
  }
  template <std::integral T>
  [[nodiscard]] std::expected<void, std::string> bind(int index, T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max())) return out_of_range(index);
    }
    return bind_int64(index, static_cast<std::int64_t>(value));
  }
  template <class T>
  [[nodiscard]] std::expected<void, std::string> bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // Binds the arguments to ?1, ?2, ... in order; stops at the first failure.
  template <class... Args>
  [[nodiscard]] std::expected<void, std::string> bind_all(const Args&... args) {
    std::expected<void, std::string> result;
    int index = 1;
    (void)((result = bind(index++, args), result.has_value()) && ...);
    return result;
  }

  // Unbinds every parameter (all become NULL).
  void clear_bindings();
  // Makes the statement ready to run again; bindings stay.
  void reset();

  // --- running ---
  // One step: true when a result row is ready, false when the statement is
  // done. A statement that is done must be reset() before it runs again.
  [[nodiscard]] std::expected<bool, std::string> step();

  // --- columns of the current row ---
  [[nodiscard]] int column_count() const;
  [[nodiscard]] std::string column_name(int column) const;
  [[nodiscard]] SqlType column_type(int column) const;
  [[nodiscard]] bool column_is_null(int column) const { return column_type(column) == SqlType::null; }
  // SQLite's conversions apply (NULL reads as 0, 0.0, empty).
  [[nodiscard]] std::int64_t column_int64(int column) const;
  [[nodiscard]] double column_double(int column) const;
  [[nodiscard]] std::string column_text(int column) const;
  [[nodiscard]] std::vector<std::uint8_t> column_blob(int column) const;
  // Absent for NULL, else the value.
  [[nodiscard]] std::optional<std::string> column_optional_text(int column) const;
  [[nodiscard]] std::optional<std::int64_t> column_optional_int64(int column) const;

  [[nodiscard]] sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  [[nodiscard]] std::expected<void, std::string> check_bind(int rc);
  [[nodiscard]] std::expected<void, std::string> out_of_range(int index);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Steps a statement whose parameters are bound until SQLite reports it done
// and returns the connection's change count. A statement that produces a
// result row is an error, as is any SQLite error.
[[nodiscard]] std::expected<std::int64_t, std::string> execute_statement(Statement& statement);

enum class TransactionKind { deferred, immediate, exclusive };

// A transaction that is rolled back unless commit() succeeded.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Runs COMMIT. On failure the transaction is rolled back when this object
  // goes away.
  [[nodiscard]] std::expected<void, std::string> commit();
  // Runs ROLLBACK now (also what the destructor does).
  void rollback();

 private:
  friend class Database;
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;  // null once committed or rolled back
};

class Database {
 public:
  // Opens a database file with the caller's flags and sets nothing else
  // (`open_sqlite_with_flags`). The path must not contain a NUL
  // character and must be valid UTF-8.
  [[nodiscard]] static std::expected<Database, std::string> open(const std::filesystem::path& path, int flags);

  // Opens one of the browser's own databases: flags sqlite_open::own_database,
  // then the pragmas of the Conventions (configure()). The schema is the
  // caller's: it reads user_version() and creates the schema at 0.
  [[nodiscard]] static std::expected<Database, std::string> open_own(const std::filesystem::path& path);

  Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // journal_mode = WAL, synchronous = NORMAL, busy timeout 2000 ms, in that
  // order; the first failure is returned.
  [[nodiscard]] std::expected<void, std::string> configure();

  // PRAGMA name = value. Pragmas take no bound parameters, so the name must
  // be an identifier (optionally "schema.name") and the value an identifier
  // or a (signed) integer; anything else is refused without running. A row
  // the pragma returns (as journal_mode does) is ignored.
  [[nodiscard]] std::expected<void, std::string> pragma_update(std::string_view name, std::string_view value);

  // PRAGMA busy_timeout = 2000: a statement meeting another connection's
  // lock waits up to 2 s before failing with SQLite's busy error.
  [[nodiscard]] std::expected<void, std::string> set_busy_timeout();

  // The text one row of "PRAGMA name" returns (for example journal_mode).
  [[nodiscard]] std::expected<std::string, std::string> pragma_query(std::string_view name);

  [[nodiscard]] std::expected<std::int64_t, std::string> user_version();
  [[nodiscard]] std::expected<void, std::string> set_user_version(std::int64_t version);

  // Prepares one statement. Text after the first statement is an error, so
  // a statement can never smuggle in a second one.
  [[nodiscard]] std::expected<Statement, std::string> prepare(std::string_view sql);

  // Runs a batch of statements without parameters (schema creation).
  [[nodiscard]] std::expected<void, std::string> execute_batch(std::string_view sql);

  // prepare + bind_all + execute_statement: the number of rows changed.
  template <class... Args>
  [[nodiscard]] std::expected<std::int64_t, std::string> execute(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind_all(args...); !bound) return std::unexpected(std::move(bound.error()));
    return execute_statement(*statement);
  }

  // The first column of the first row as an integer (for COUNT(*) and the
  // like). No row is an error.
  template <class... Args>
  [[nodiscard]] std::expected<std::int64_t, std::string> query_int64(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind_all(args...); !bound) return std::unexpected(std::move(bound.error()));
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(std::string("query returned no rows"));
    return statement->column_int64(0);
  }

  [[nodiscard]] std::expected<Transaction, std::string> begin(TransactionKind kind = TransactionKind::deferred);

  // VACUUM INTO the given file, the path bound as a parameter (no quoting
  // of apostrophes needed). The file must not exist.
  [[nodiscard]] std::expected<void, std::string> vacuum_into(const std::filesystem::path& path);

  [[nodiscard]] std::int64_t last_insert_rowid() const;
  [[nodiscard]] std::int64_t changes() const;
  [[nodiscard]] std::string error_message() const;
  [[nodiscard]] sqlite3* handle() const { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// Free-function names for the same operations, as the storage code calls them.
[[nodiscard]] inline std::expected<Database, std::string> open_sqlite_with_flags(const std::filesystem::path& path,
                                                                                 int flags) {
  return Database::open(path, flags);
}
[[nodiscard]] inline std::expected<void, std::string> pragma_update(Database& db, std::string_view name,
                                                                    std::string_view value) {
  return db.pragma_update(name, value);
}
[[nodiscard]] inline std::expected<void, std::string> set_busy_timeout(Database& db) {
  return db.set_busy_timeout();
}
[[nodiscard]] inline std::expected<void, std::string> commit_transaction(Transaction& transaction) {
  return transaction.commit();
}

}  // namespace lumra::base
