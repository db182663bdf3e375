/*
 * Merges logins read from a CSV into the vault's entries in two steps, so the slow part can run
 * away from the live list. A snapshot of the saved logins is taken, the plan decides each row
 * against it, and the apply carries the plan out on the entries as they are by then. Rows whose
 * key belongs to a login changed in between are decided again from the live entries; the others
 * follow the plan. Plan rows keep the order of the CSV rows, and later rows refer to earlier ones
 * by index. Password copies are wiped along the way or by the destructors.
 */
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

// Zeroes the bytes in place and leaves the length alone, so it has to run before the string is
// cleared, reassigned or destroyed.
void wipe(std::string& secret) { base::secure_zero(secret.data(), secret.size()); }

// Trims before cutting, so blanks around the text do not use up the limit.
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

}  // namespace

// Both steps back to back: nothing can change between snapshot and apply, so the plan is followed
// as made. The passwords in rows are wiped by the planning.
CsvMergeCounts merge_csv_logins(std::vector<VaultEntry>& entries, std::vector<CsvLogin>& rows, CsvMerge rule) {
  auto plan = plan_csv_merge(take_merge_snapshot(entries), rows, rule);
  return apply_csv_merge(entries, plan).counts;
}

MergeSnapshot::~MergeSnapshot() {
  for (auto& login : logins) wipe(login.password);
}

// Copies the passwords too, which is why the snapshot's destructor wipes them.
MergeSnapshot take_merge_snapshot(const std::vector<VaultEntry>& entries) {
  MergeSnapshot snapshot;
  snapshot.logins.reserve(entries.size());
  for (const auto& e : entries) snapshot.logins.push_back({e.id, e.origin, e.username, e.password});
  return snapshot;
}

CsvMergePlan::~CsvMergePlan() {
  for (auto& row : rows) {
    wipe(row.entry.password);
    wipe(row.spare.password);
  }
}

CsvMergeApplied::~CsvMergeApplied() {
  for (auto& e : stored) wipe(e.password);
}

// Reads only the snapshot, never the live entries, and wipes each row's password once it has been
// copied. The snapshot moves into the plan because the apply compares it with the entries of that
// moment.
CsvMergePlan plan_csv_merge(MergeSnapshot snapshot, std::vector<CsvLogin>& rows, CsvMerge rule) {
  CsvMergePlan plan;
  plan.rule = rule;
  plan.rows.reserve(rows.size());
  const auto& saved = snapshot.logins;
  std::unordered_set<std::string> known;                 // add_unknown
  std::unordered_map<std::string, std::uint64_t> ids;   // update_same_login
  std::unordered_map<std::string, std::size_t> first;  // update_same_login: the first row of each key
  if (rule == CsvMerge::add_unknown) {
    known.reserve(saved.size() + rows.size());
    for (const auto& e : saved) known.insert(known_key(e.origin, e.username, e.password));
  } else {
    ids.reserve(saved.size());
    for (const auto& e : saved) ids.emplace(key_of(e.origin, e.username), e.id);  // the first of equals
    first.reserve(rows.size());
  }
  for (auto& row : rows) {
    // Every CSV row gets a plan row, usable or not, so indexes in same_as and in the apply's
    // stored_to line up.
    CsvMergePlan::Row& planned = plan.rows.emplace_back();
    VaultEntry& entry = planned.entry;
    entry.origin = origin_from_site_input(row.url);
    entry.username = capped(row.username, kCsvUsernameChars);
    planned.usable = !entry.origin.empty() && !row.password.empty();
    if (planned.usable) {
      entry.title = capped(row.title, kCsvTitleChars);
      if (entry.title.empty()) entry.title = rule == CsvMerge::add_unknown ? capped(row.url, kCsvTitleChars) : entry.origin;
      entry.password = row.password;
      if (rule == CsvMerge::add_unknown) {
        std::string key = known_key(entry.origin, entry.username, entry.password);
        // The insert is the decision: it succeeds only if no saved login and no earlier row has
        // the key. With (a, bob, x) saved, the rows (a, bob, x), (a, bob, y), (a, bob, y) give
        // false, true, false.
        planned.planned_add = known.insert(key).second;
        // The set took its own copy, so this one, which contains the password, is wiped
        // separately.
        wipe(key);
      } else {
        std::string key = key_of(entry.origin, entry.username);
        // The current row is already in plan.rows, so its index is size minus one. If rows 0 and 3
        // share a key, row 3 gets same_as 0 and no target of its own; the apply resolves it
        // through row 0.
        const auto [earlier, fresh] = first.try_emplace(key, plan.rows.size() - 1);
        if (!fresh) {
          planned.same_as = earlier->second;
        } else if (const auto found = ids.find(key); found != ids.end()) {
          planned.target = found->second;
        }
      }
      // The save's copy is made here, off the main thread; a row the plan
      // skips gets one only if the apply stores it after all.
      if (rule == CsvMerge::update_same_login || planned.planned_add) planned.spare = entry;
    }
    // Outside the usable branch, so the password of a row without a valid origin is wiped as well.
    wipe(row.password);
  }
  // The keys hold passwords.
  while (!known.empty()) wipe(known.extract(known.begin()).value());
  plan.snapshot = std::move(snapshot);
  return plan;
}

namespace {

// Both lists by id, without copying them.
template <typename T>
std::vector<const T*> in_id_order(const std::vector<T>& list) {
  // The pointers refer into the given list, which must not be changed while they are in use. The
  // check skips the sort when ids already ascend.
  std::vector<const T*> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(&e);
  if (!std::ranges::is_sorted(out, {}, [](const T* e) { return e->id; })) {
    std::ranges::stable_sort(out, {}, [](const T* e) { return e->id; });
  }
  return out;
}

// The matching keys of the logins changed since the snapshot: those they
// had then and those they have now. Only rows with such a key can be
// decided otherwise than the plan did.
std::unordered_set<std::string> keys_changed_since(const MergeSnapshot& snapshot, const std::vector<VaultEntry>& entries,
                                                   CsvMerge rule) {
  const auto key = [rule](std::string_view origin, std::string_view username, std::string_view password) {
    return rule == CsvMerge::add_unknown ? known_key(origin, username, password) : key_of(origin, username);
  };
  std::unordered_set<std::string> keys;
  const auto then = in_id_order(snapshot.logins);
  const auto now = in_id_order(entries);
  std::size_t i = 0, j = 0;
  // Walks both lists in step by id. An id only in the snapshot was deleted, one only in the
  // entries was added, and one in both counts as changed if origin, user name or password differs.
  // Snapshot ids 1, 2, 4 against live 1, 2, 5 yield the keys of 4 and 5, plus both keys of 2 if it
  // was edited.
  while (i < then.size() || j < now.size()) {
    const MergeLogin* a = i < then.size() ? then[i] : nullptr;
    const VaultEntry* b = j < now.size() ? now[j] : nullptr;
    if (a && (!b || a->id < b->id)) {
      keys.insert(key(a->origin, a->username, a->password));
      ++i;
    } else if (!a || b->id < a->id) {
      keys.insert(key(b->origin, b->username, b->password));
      ++j;
    } else {
      if (a->origin != b->origin || a->username != b->username || a->password != b->password) {
        keys.insert(key(a->origin, a->username, a->password));
        keys.insert(key(b->origin, b->username, b->password));
      }
      ++i;
      ++j;
    }
  }
  return keys;
}

}  // namespace

// Changes entries in place and collects in stored a copy of each login written. The plan is used
// up: its entries and spares are moved out, so it can be applied only once.
CsvMergeApplied apply_csv_merge(std::vector<VaultEntry>& entries, CsvMergePlan& plan) {
  CsvMergeApplied applied;
  auto& counts = applied.counts;
  const bool adding = plan.rule == CsvMerge::add_unknown;
  const std::uint64_t now = base::unix_seconds();

  // What the logins changed meanwhile now say about their keys.
  auto dirty = keys_changed_since(plan.snapshot, entries, plan.rule);
  std::unordered_set<std::string> live_known;                // add_unknown
  std::unordered_map<std::string, std::uint64_t> live_ids;  // update_same_login
  // With nothing changed the pass over all entries is skipped. Otherwise only the dirty keys are
  // recorded, as the plan's answer still holds for the rest.
  if (!dirty.empty()) {
    for (const auto& e : entries) {
      std::string key = adding ? known_key(e.origin, e.username, e.password) : key_of(e.origin, e.username);
      if (!dirty.contains(key)) {
        wipe(key);
      } else if (adding) {
        live_known.insert(std::move(key));
      } else {
        live_ids.emplace(std::move(key), e.id);  // the first of equals
      }
    }
  }

  std::uint64_t largest = 0;
  // New ids continue from the largest live id, so they cannot collide with a login added after the
  // snapshot.
  for (const auto& e : entries) largest = std::max(largest, e.id);
  std::unordered_map<std::uint64_t, std::size_t> at;  // built at the first update
  std::unordered_map<std::uint64_t, std::size_t> stored_at;  // update_same_login
  std::vector<std::uint64_t> stored_to(adding ? 0 : plan.rows.size(), 0);  // update_same_login: by row

  const auto keep_spare = [&](CsvMergePlan::Row& row) {
    VaultEntry& spare = row.spare;
    if (spare.origin.empty()) spare = row.entry;  // skipped by the plan
    spare.id = row.entry.id;
    spare.created = row.entry.created;
    spare.updated = row.entry.updated;
    spare.last_used = row.entry.last_used;
    // Only the import panel's rule stores to one login twice; its last wins.
    if (!adding) {
      // If one row adds login 8 and a later row updates it, stored keeps a single item for 8 with
      // the later content, at the place of the first.
      const auto [it, fresh] = stored_at.try_emplace(spare.id, applied.stored.size());
      if (!fresh) {
        wipe(applied.stored[it->second].password);
        applied.stored[it->second] = std::move(spare);
        return;
      }
    }
    applied.stored.push_back(std::move(spare));
  };
  const auto add = [&](CsvMergePlan::Row& row) {
    VaultEntry& entry = row.entry;
    entry.id = ++largest;
    entry.created = now;
    entry.updated = now;
    // Must come before the move below, as it reads the id and times from the entry and may copy
    // the whole of it.
    keep_spare(row);
    // The size before push_back is the new entry's index. While the index map is unbuilt nothing
    // is needed, since building it later covers this entry too.
    if (!at.empty()) at.emplace(entry.id, entries.size());
    entries.push_back(std::move(entry));
    ++counts.added;
    return entries.back().id;
  };
  const auto update = [&](CsvMergePlan::Row& row, std::uint64_t id) {
    if (at.empty()) {
      at.reserve(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) at.emplace(entries[i].id, i);
    }
    // The id is present: it comes from a login unchanged since the snapshot, from the live ids, or
    // from a row stored earlier in this run.
    VaultEntry& stored = entries[at.at(id)];
    VaultEntry& entry = row.entry;
    entry.id = id;
    // The row's entry replaces the stored one whole, so the creation and last-use times are
    // carried over first.
    entry.created = stored.created;
    entry.last_used = stored.last_used;
    entry.updated = now;
    keep_spare(row);
    // Wiped before the assignment, which could otherwise leave the old password's bytes in
    // released memory.
    wipe(stored.password);
    stored = std::move(entry);
    ++counts.updated;
    return id;
  };

  for (std::size_t i = 0; i < plan.rows.size(); ++i) {
    auto& row = plan.rows[i];
    if (!row.usable) {
      ++counts.skipped;
      continue;
    }
    const VaultEntry& entry = row.entry;
    if (adding) {
      bool fresh = row.planned_add;
      if (!dirty.empty()) {
        std::string key = known_key(entry.origin, entry.username, entry.password);
        // For a dirty key the live set overrides the plan. If the same login was added by hand
        // meanwhile the row is skipped; if the saved one was deleted the row is added, and the
        // insert makes its later duplicates skip.
        if (dirty.contains(key)) fresh = live_known.insert(key).second;
        wipe(key);
      }
      if (fresh) {
        (void)add(row);
      } else {
        ++counts.skipped;
      }
      continue;
    }
    // A later row of a site and user name goes where the first one went.
    std::uint64_t target = row.same_as != CsvMergePlan::kNoRow ? stored_to[row.same_as] : row.target;
    // A target planned from the snapshot may have been deleted or renamed, so a dirty key is
    // looked up again; 0 means no such login is left and the row is added. Rows with same_as need
    // no lookup, as the first row of the key already settled it.
    if (row.same_as == CsvMergePlan::kNoRow && !dirty.empty()) {
      if (const std::string key = key_of(entry.origin, entry.username); dirty.contains(key)) {
        const auto live = live_ids.find(key);
        target = live == live_ids.end() ? 0 : live->second;
      }
    }
    // Recorded for every usable row under this rule, so a later same_as finds a real id. Two new
    // rows for one login count as one added and one updated.
    stored_to[i] = target != 0 ? update(row, target) : add(row);
  }
  auto wipe_all = [](auto& set) {
    while (!set.empty()) wipe(set.extract(set.begin()).value());
  };
  // Under the add rule these keys contain passwords, so each is taken out of its set and zeroed
  // before its memory is freed.
  wipe_all(dirty);
  wipe_all(live_known);
  return applied;
}

}  // namespace lumra::vault
