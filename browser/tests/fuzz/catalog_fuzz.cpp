// The catalog: its JSON document and the script cards scraped from a list
// page. Cards are one per id, each with a name and both addresses. A JSON
// document keeps all its entries or none: an entry needs only its id, and
// one bad entry empties the list.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "fuzz/fuzz_corpus.hpp"
#include "userscripts/catalog_fetch.hpp"
#include "userscripts/catalog_records.hpp"

// Feeds the same bytes to both readers of the catalog, as JSON and as a list page, then to the
// entity decoder, whose result is dropped because only a crash would matter there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  namespace us = userscripts;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto doc = us::parse_catalog_json(text);
  // An empty list may mean a refused document or one without entries, so there is nothing to
  // compare.
  if (!doc.scripts.empty()) {
    // With exceptions off, a failed parse gives a discarded value, for which is_object() is false:
    // the check below then reports it. That check also has to come before the indexing, since a
    // const object must not be indexed by a key it lacks.
    const auto generic = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    fuzz::check(generic.is_object() && generic.contains("scripts") && generic["scripts"].is_array(),
                "entries come from a document's scripts array");
    // Equal sizes also keep the index of the loop below within both arrays.
    fuzz::check(generic["scripts"].size() == doc.scripts.size(), "a document keeps all its entries or none");
    for (std::size_t i = 0; i < doc.scripts.size(); ++i) {
      const auto entry = us::read_catalog_script(generic["scripts"][i]);
      fuzz::check(entry.has_value() && *entry == doc.scripts[i], "the document reads each entry as the entry reader");
    }
  }
  std::unordered_set<std::uint64_t> ids;
  for (const auto& card : us::scrape_catalog_cards(text, us::kCatalogSite, us::kCatalogCodeHost)) {
    // insert() gives false in its second member when the id was already there, which is how a
    // repeated card shows.
    fuzz::check(ids.insert(card.id).second, "one card per id");
    fuzz::check(!card.name.empty() && !card.url.empty() && !card.code_url.empty(), "a card has a name and addresses");
  }
  (void)us::decode_html_entities(text);
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  // The page seed has two items with id 12, so the rule of one card per id is tried from the
  // start. Among the tokens, &#x110000; is one past the last Unicode code point and 1e999 is too
  // large for a double.
  return {.seeds = {std::string(lumra::userscripts::builtin_catalog_text()),
                    R"(<ol><li data-script-id="12" data-script-name="A &amp; B" data-script-authors="{&quot;1&quot;:&quot;ann&quot;}")"
                    R"( data-script-version="1.0" data-script-rating-score="88.5" data-script-total-installs="10">)"
                    R"(<a class="script-link" href="/en/scripts/12-a">A</a><span class="script-description">d</span></li>)"
                    R"(<li data-script-id="12" data-script-name="dup"></li></ol>)",
                    R"({"scripts":[{"id":1}]})"},
          .tokens = {"<li ", "</li>", "data-script-id=\"", "data-script-name=\"", "data-script-authors=\"",
                     "data-code-url=\"", "data-script-rating-score=\"", "data-script-total-installs=\"",
                     "data-script-daily-installs=\"", "class=\"script-link\"", "class=\"script-description\"",
                     "href=\"", "\"", ">", "</a>", "</p>", "&amp;", "&quot;", "&#x110000;", "&#", "nan", "1e999",
                     "18446744073709551616", "{", "}", "[", "]", "\"id\"", "\"name\"", "\"scripts\"", "\xFF"}};
}
