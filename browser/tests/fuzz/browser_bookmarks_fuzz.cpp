// Another browser's "Bookmarks" file: every bookmark taken is a web address
// (blanks around it kept as given) and both its texts stay within the stored
// lengths.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_value.hpp"
#include "base/text.hpp"
#include "fuzz/fuzz_corpus.hpp"
#include "import/profile_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto doc = json::parse_value(text);
  if (!doc || !doc->is_object()) return 0;
  const auto roots = doc->find("roots");
  if (roots == doc->end() || !roots->is_object()) return 0;
  std::vector<storage::Bookmark> list;
  for (const auto& [name, node] : roots->items()) import::walk_chromium_bookmarks(node, list);
  for (const auto& b : list) {
    const std::string_view url = base::trim(b.url);  // the address is kept as the file gives it
    fuzz::check(url.starts_with("http://") || url.starts_with("https://"), "only web addresses are taken");
    fuzz::check(base::utf8_prefix(b.url, import::kMaxUrlChars).size() == b.url.size(), "an address is cut to its length");
    fuzz::check(base::utf8_prefix(b.title, import::kMaxTitleChars).size() == b.title.size(), "a title is cut to its length");
    fuzz::check(!b.title.empty(), "a bookmark has a title");
  }
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  return {.seeds = {R"({"roots":{"bookmark_bar":{"type":"folder","children":[{"type":"url","name":"A","url":"https://a.test/"},)"
                    R"({"type":"folder","children":[{"type":"url","name":" ","url":" http://b.test "}]}]},"other":{}}})"},
          .tokens = {"{", "}", "[", "]", ",", ":", "\"", "\"roots\"", "\"children\"", "\"type\"", "\"url\"",
                     "\"folder\"", "\"name\"", "https://", "http://", "javascript:", " ", "\\u0000", "\xFF", "\xC3"}};
}
