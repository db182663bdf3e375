// "store.json": a record that reads is written back (its session left out,
// as the file always does) to a text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_record.hpp"
#include "fuzz/fuzz_corpus.hpp"
#include "storage/store.hpp"

// Parses the input bytes as a store record and, if that succeeds, writes the record out as text,
// parses the text again and compares the two records. Input that does not parse ends the run
// early, so the check applies to accepted records only. Mutation starts from two texts made by the
// same writer and one short array.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto store = json::parse<storage::Store>(text);
  if (!store) return 0;
  const auto again = json::parse<storage::Store>(storage::store_file_text(*store, storage::HistoryPlace::store_file));
  // Cleared after the write, so the writer still gets the session and has to leave it out itself.
  store->session.clear();
  fuzz::check(again.has_value() && *again == *store, "a store record reads back as written");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  using namespace lumra;
  storage::Store filled = storage::default_store();
  filled.bookmarks = {{"https://a.test/", "A"}};
  filled.history = {{"https://b.test/", "B", 5}};
  return {.seeds = {storage::store_file_text(storage::default_store(), storage::HistoryPlace::store_file),
                    storage::store_file_text(filled, storage::HistoryPlace::store_file), "[1]"},
          .tokens = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "0", "-1", "1.5", "1e308", "4294967296",
                     "18446744073709551616", "\"version\"", "\"settings\"", "\"bookmarks\"", "\"history\"",
                     "\"session\"", "\"workspaces\"", "\"profile_colors\"", "\"url\"", "\"title\"", "\\u0000",
                     "\\ud800", "\xFF"}};
}
