#include "vault/csv_merge.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/crypto_secret.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "vault/origin.hpp"

namespace lumra::vault {
namespace {

std::string capped(std::string_view text, std::size_t max_chars) {
  return std::string(base::utf8_prefix(base::trim(text), max_chars));
}

// Parts joined by a byte no origin or user name holds.
std::string key_of(std::string_view origin, std::string_view username) {
  std::string key;
  key.reserve(origin.size() + username.size() + 1);
  key.append(origin).push_back('\0');
  key.append(username);
  return key;
}

// The vault panel's "already saved": the origin folded to ASCII small
// letters, the user name and the password exactly.
std::string known_key(std::string_view origin, std::string_view username, std::string_view password) {
  std::string key = key_of(base::to_ascii_lower(origin), username);
  key.push_back('\0');
  key.append(password);
  return key;
}

// The list with its ids indexed: an entry is stored as upsert_entry stores
// it, without a scan of the list per entry.
class EntryStore {
 public:
  explicit EntryStore(std::vector<VaultEntry>& entries) : entries_(entries), now_(base::unix_seconds()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      at_.emplace(entries_[i].id, i);
      largest_ = std::max(largest_, entries_[i].id);
    }
  }

  std::uint64_t put(VaultEntry entry) {
    if (entry.id == 0) entry.id = ++largest_;
    entry.updated = now_;
    if (auto it = at_.find(entry.id); it != at_.end()) {
      VaultEntry& stored = entries_[it->second];
      if (entry.created == 0) entry.created = stored.created;
      if (entry.last_used == 0) entry.last_used = stored.last_used;
      base::secure_zero(stored.password.data(), stored.password.size());
      stored = std::move(entry);
      return stored.id;
    }
    if (entry.created == 0) entry.created = now_;
    at_.emplace(entry.id, entries_.size());
    entries_.push_back(std::move(entry));
    return entries_.back().id;
  }

 private:
  std::vector<VaultEntry>& entries_;
  std::unordered_map<std::uint64_t, std::size_t> at_;
  std::uint64_t largest_ = 0;
  std::uint64_t now_;
};

void wipe(std::string& secret) { base::secure_zero(secret.data(), secret.size()); }

void add_unknown(std::vector<VaultEntry>& entries, std::vector<CsvLogin>& rows, CsvMergeCounts& counts) {
  std::unordered_set<std::string> known;
  known.reserve(entries.size() + rows.size());
  for (const auto& e : entries) known.insert(known_key(e.origin, e.username, e.password));
  EntryStore store(entries);
  for (auto& row : rows) {
    const std::string origin = origin_from_site_input(row.url);
    std::string username = capped(row.username, kCsvUsernameChars);
    std::string key;
    if (!origin.empty() && !row.password.empty()) key = known_key(origin, username, row.password);
    if (key.empty() || !known.insert(key).second) {
      ++counts.skipped;
    } else {
      VaultEntry entry;
      entry.origin = origin;
      entry.title = capped(row.title, kCsvTitleChars);
      if (entry.title.empty()) entry.title = capped(row.url, kCsvTitleChars);
      entry.username = std::move(username);
      entry.password = row.password;
      (void)store.put(std::move(entry));
      ++counts.added;
    }
    wipe(key);
    wipe(row.password);
  }
  // The keys hold passwords.
  while (!known.empty()) wipe(known.extract(known.begin()).value());
}

void update_same_login(std::vector<VaultEntry>& entries, std::vector<CsvLogin>& rows, CsvMergeCounts& counts) {
  std::unordered_map<std::string, std::uint64_t> saved;
  saved.reserve(entries.size() + rows.size());
  for (const auto& e : entries) saved.emplace(key_of(e.origin, e.username), e.id);  // the first of equals
  EntryStore store(entries);
  for (auto& row : rows) {
    const std::string origin = origin_from_site_input(row.url);
    if (origin.empty() || row.password.empty()) {
      ++counts.skipped;
      wipe(row.password);
      continue;
    }
    VaultEntry entry;
    entry.username = capped(row.username, kCsvUsernameChars);
    const auto [found, fresh] = saved.try_emplace(key_of(origin, entry.username), 0);
    if (!fresh) {
      entry.id = found->second;
      ++counts.updated;
    } else {
      ++counts.added;
    }
    entry.origin = origin;
    entry.title = capped(row.title, kCsvTitleChars);
    if (entry.title.empty()) entry.title = origin;
    entry.password = row.password;
    found->second = store.put(std::move(entry));
    wipe(row.password);
  }
}

}  // namespace

CsvMergeCounts merge_csv_logins(std::vector<VaultEntry>& entries, std::vector<CsvLogin>& rows, CsvMerge rule) {
  CsvMergeCounts counts;
  if (rule == CsvMerge::add_unknown) {
    add_unknown(entries, rows, counts);
  } else {
    update_same_login(entries, rows, counts);
  }
  return counts;
}

}  // namespace lumra::vault
