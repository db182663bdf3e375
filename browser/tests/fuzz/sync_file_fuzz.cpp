// The sync file: a file that reads is written back to the same record, and
// a merge with it adds only file or web addresses, never more than it holds,
// and keeps the history within its cap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_record.hpp"
#include "fuzz/fuzz_corpus.hpp"
#include "import/profile_reader.hpp"
#include "import/sync_file.hpp"

// Parses the bytes as a sync record and puts an accepted one through two tests: a write and reread
// that must give an equal record, and a merge with a single local bookmark. The input is
// arbitrary, so the merge is checked through counts, addresses and limits, not against an exact
// list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = json::parse<import::SyncFile>(text);
  if (!file) return 0;
  const auto again = json::parse<import::SyncFile>(json::to_text(*file));
  fuzz::check(again.has_value() && *again == *file, "a sync file reads back as written");
  // The first seed holds this address too, so a merge of that seed meets a bookmark that is
  // already there.
  const std::vector<storage::Bookmark> local = {{"https://a.test/", "A"}};
  const auto merged = import::merge_sync(local, {}, *file);
  fuzz::check(merged.bookmarks_added <= file->bookmarks.size(), "no more bookmarks added than the file holds");
  fuzz::check(merged.bookmarks.size() == local.size() + merged.bookmarks_added, "the added count is what was added");
  // Starts past the local entries, which relies on the merge putting added bookmarks after them:
  // with one local entry, index 1 is the first address tested.
  for (std::size_t i = local.size(); i < merged.bookmarks.size(); ++i)
    fuzz::check(import::is_file_entry_address(merged.bookmarks[i].url), "only file or web addresses are added");
  fuzz::check(merged.file_history.size() <= import::kSyncFileHistoryCap, "the history keeps its cap");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  return {.seeds = {R"({"app":"LUMRA","version":1,"updated":9,"bookmarks":[{"url":"https://a.test/","title":"A"},)"
                    R"({"url":"https://b.test/","title":""}],"history":[{"url":"https://c.test/","title":"C","ts":3}]})",
                    R"([ "LUMRA", 1, 2, [], [] ])"},
          .tokens = {"{", "}", "[", "]", ",", ":", "\"", "null", "0", "-1", "4294967296", "\"app\"", "\"LUMRA\"",
                     "\"bookmarks\"", "\"history\"", "\"url\"", "\"title\"", "\"ts\"", "https://a.test/",
                     "HTTPS://A.TEST/", "file:///x", "data:,x", "\\u0000", "\xFF"}};
}
