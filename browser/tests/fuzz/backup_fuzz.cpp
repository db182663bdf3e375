// The backup file: whatever reads as a backup is written back to a text
// that reads as the same backup.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_corpus.hpp"
#include "import/backup_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto backup = import::parse_backup(text);
  // Bytes that are no backup are an ordinary outcome, not a fault, so the run ends quietly.
  if (!backup) return 0;
  // The parsed values are compared, not the texts: the input may have other spacing or member
  // order than the writer uses, so only the second reading can be held against the first.
  const auto again = import::parse_backup(import::backup_text(*backup));
  fuzz::check(again.has_value() && *again == *backup, "a backup reads back as written");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  return {.seeds = {R"({"app":"LUMRA","version":1,"created":5,"bookmarks":[{"url":"https://a.test/","title":"A"}],)"
                    R"("history":[{"url":"https://b.test/","title":"B","ts":7}],"session":[{"url":"https://c.test/"}],)"
                    R"("workspaces":[],"saved_sets":[{"name":"s","tabs":["https://d.test/"]}]})",
                    R"({"app":"LUMRA","version":1,"settings":{"theme":"dark","search_engine":"ddg"}})", "[]"},
          .tokens = {"{", "}", "[", "]", ",", ":", "\"", "null", "true", "false", "0", "-1", "1e308", "18446744073709551616",
                     "\"app\"", "\"LUMRA\"", "\"version\"", "\"bookmarks\"", "\"history\"", "\"settings\"",
                     "\"session\"", "\"workspaces\"", "\"saved_sets\"", "\"url\"", "\"title\"", "\"ts\"", "\"tabs\"",
                     "\"name\"", "\\u0000", "\\ud800", "\xC3\xA9", "\xFF", "https://", "javascript:", "file:///"}};
}
