// "session.json": a record that reads is written back to a text that reads
// as the same tabs and active index.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_record.hpp"
#include "fuzz/fuzz_corpus.hpp"
#include "storage/session_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = json::parse<storage::SessionFile>(text);
  if (!file) return 0;
  // The writer gets only the tabs and the active index, so whatever else the comparison covers has
  // to come out the same without being handed over.
  const auto again = json::parse<storage::SessionFile>(storage::session_file_text(file->tabs, file->active));
  fuzz::check(again.has_value() && *again == *file, "a session reads back as written");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  using namespace lumra;
  // The second tab is left without a title, and the active index 1 below points at it, the last
  // valid index of two tabs. The other seed has no tabs at all, yet still names index 0.
  std::vector<storage::SessionTab> tabs(2);
  tabs[0].url = "https://a.test/";
  tabs[0].title = "A";
  tabs[1].url = "https://b.test/";
  return {.seeds = {storage::session_file_text(tabs, 1), R"({"tabs":[],"active":0})"},
          .tokens = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "0", "-1", "18446744073709551616",
                     "\"tabs\"", "\"active\"", "\"url\"", "\"title\"", "\"pinned\"", "\"nav_history\"", "\"nav_pos\"",
                     "\\u0000", "\xFF"}};
}
