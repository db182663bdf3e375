/*
 * Checks the functions that edit and search a plain list of vault entries in memory: adding or
 * replacing by id, stamping the last use, and picking entries for a site. They work on the
 * caller's own vector, and the search returns references into it. Stamps come from the real clock,
 * so they are compared with readings taken around the call.
 */
#include "vault/entry_list.hpp"

#include <gtest/gtest.h>

#include "base/time.hpp"

namespace lumra::vault {
namespace {

VaultEntry entry(std::uint64_t id, const char* origin, const char* username = "u") {
  VaultEntry e;
  e.id = id;
  e.origin = origin;
  e.username = username;
  return e;
}

TEST(UpsertEntry, NewIdsFollowTheLargestNotTheCount) {
  std::vector<VaultEntry> list;
  const std::uint64_t before = base::unix_seconds();
  // An id of 0 marks a new entry, which gets its id from the list.
  upsert_entry(list, entry(0, "https://a.example"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, 1u);
  EXPECT_GE(list[0].created, before);
  EXPECT_EQ(list[0].updated, list[0].created);

  std::vector<VaultEntry> gaps{entry(3, "https://a"), entry(9, "https://b")};
  // The largest id is 9, so the new one is 10. Counting entries would give 3, which is already
  // taken.
  upsert_entry(gaps, entry(0, "https://c"));
  ASSERT_EQ(gaps.size(), 3u);
  EXPECT_EQ(gaps[2].id, 10u);

  VaultEntry given = entry(0, "https://d");
  // A creation time that is already set is kept; only a zero one is stamped.
  given.created = 123;
  upsert_entry(gaps, std::move(given));
  EXPECT_EQ(gaps[3].id, 11u);
  EXPECT_EQ(gaps[3].created, 123u);
}

TEST(UpsertEntry, EditKeepsPositionCreatedAndLastUsed) {
  std::vector<VaultEntry> list{entry(3, "https://a"), entry(9, "https://b")};
  list[0].created = 100;
  list[0].updated = 100;
  list[0].last_used = 150;
  // The edit carries no times, so created and last_used must be taken over from the entry it
  // replaces.
  VaultEntry edit = entry(3, "https://a", "new-user");
  const std::uint64_t before = base::unix_seconds();
  upsert_entry(list, std::move(edit));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, 3u);
  EXPECT_EQ(list[0].username, "new-user");
  EXPECT_EQ(list[0].created, 100u);
  EXPECT_EQ(list[0].last_used, 150u);
  EXPECT_GE(list[0].updated, before);

  // A non-zero id that is not in the list is appended with that id.
  upsert_entry(list, entry(5, "https://c"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].id, 5u);
}

TEST(TouchLastUsed, MarksOnlyThatEntry) {
  std::vector<VaultEntry> list{entry(1, "https://a"), entry(2, "https://b")};
  touch_last_used(list, 2);
  EXPECT_EQ(list[0].last_used, 0u);
  // The clock may tick between the stamp and this reading, hence the second of slack.
  EXPECT_GE(list[1].last_used, base::unix_seconds() - 1);
  // An unknown id changes nothing and adds no entry.
  touch_last_used(list, 99);
  EXPECT_EQ(list.size(), 2u);
}

TEST(FilterEntriesByOrigin, KeepsListOrderAndHonoursSubdomainFlag) {
  const std::vector<VaultEntry> list{entry(1, "https://example.com", "a"), entry(2, "https://other.com", "b"),
                                     entry(3, "https://login.example.com", "c"), entry(4, "https://example.com", "d")};
  const auto exact = filter_entries_by_origin(list, "https://example.com", false);
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].get().username, "a");
  EXPECT_EQ(exact[1].get().username, "d");

  // With the flag on, a login saved for the parent domain also matches its subdomain, while
  // other.com stays out.
  const auto sub = filter_entries_by_origin(list, "https://login.example.com", true);
  ASSERT_EQ(sub.size(), 3u);
  EXPECT_EQ(sub[0].get().id, 1u);
  EXPECT_EQ(sub[1].get().id, 3u);
  EXPECT_EQ(sub[2].get().id, 4u);
  // The result refers to the list's own element, so it is valid only while the list lives and is
  // not reallocated.
  EXPECT_EQ(&sub[1].get(), &list[2]);
}

}  // namespace
}  // namespace lumra::vault
