/*
 * Makes a restore that spans two stores repeatable after a crash. write_restore_journal has to run
 * before either half is changed, and drop_restore_journal after both are written. In between,
 * pending_restore hands back the full result as long as the stamp in the journal equals a fresh
 * store_stamp of "store.json".
 */
#include "storage/restore_journal.hpp"

#include <system_error>

#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/crypto_hash.hpp"
#include "base/log.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::storage {
namespace fs = std::filesystem;

namespace {

// The journal's first line: the SHA-256 of "store.json" as it was, in hex,
// or "-" when there was none; the Store's text follows.
std::string store_stamp(const fs::path& dir) {
  auto bytes = base::read_bounded_file(dir / kStoreFileName, base::kStoreFileMaxBytes);
  if (!bytes) return "-";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t b : base::sha256(std::string_view(*bytes))) {
    // High half first, so the byte 0xa3 becomes "a3" and the 32 bytes of the digest give 64
    // characters.
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

}  // namespace

std::expected<void, std::string> write_restore_journal(const fs::path& dir, const Store& after) {
  std::string text = store_stamp(dir) + "\n" + store_file_text(after, HistoryPlace::store_file);
  // The journal is read back with the store's own limit.
  if (text.size() > base::kStoreFileMaxBytes) return std::unexpected(std::string("копия больше предела store.json"));
  return base::write_file_atomic(dir / kRestoreJournalName, text);
}

std::optional<Store> pending_restore(const fs::path& dir) {
  const fs::path path = dir / kRestoreJournalName;
  // The extra 65 bytes leave room for the 64 hex digits of the stamp and the line feed after it.
  auto bytes = base::read_bounded_file(path, base::kStoreFileMaxBytes + 65);
  if (!bytes) {
    if (bytes.error().kind != base::FileReadFailure::Kind::missing) log_error("журнал восстановления не прочитан: " + bytes.error().message);
    return std::nullopt;
  }
  const std::string_view text(*bytes);
  const auto line = text.find('\n');
  // A journal written when there was no "store.json" carries "-" and matches only while
  // store_stamp still gives "-".
  if (line == std::string_view::npos || text.substr(0, line) != store_stamp(dir)) {
    log_info("журнал восстановления устарел: store.json уже записан после него");
    return std::nullopt;
  }
  auto store = json::parse<Store>(text.substr(line + 1));
  if (!store) {
    log_error("журнал восстановления повреждён: " + store.error());
    return std::nullopt;
  }
  log_warn("восстановление из копии было прервано: доводится до конца");
  // The journal stays on disk, so a crash while the restore is being repeated can be resumed
  // again.
  return std::move(*store);
}

// If removal fails, the journal left behind is turned down by pending_restore once the bytes of
// "store.json" differ from the stamped ones.
void drop_restore_journal(const fs::path& dir) {
  std::error_code ec;
  fs::remove(dir / kRestoreJournalName, ec);
  if (ec) log_error("журнал восстановления не удалён: " + ec.message());
}

}  // namespace lumra::storage
