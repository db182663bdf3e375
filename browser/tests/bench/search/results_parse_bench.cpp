// Parsing an engine's results page of about 500 KB (the size of a real
// one: a large head of styles and scripts, then thirty result blocks) and
// rendering the page from what it gave.
#include <benchmark/benchmark.h>

#include <string>

#include "search/result_parsers.hpp"
#include "search/results_page.hpp"

namespace {

// Target for the whole page in bytes, not characters; Cyrillic letters take two bytes each in
// UTF-8. page_of fits the filler to it.
constexpr std::size_t kPageBytes = 500 * 1024;

// Filler like an inline script: no markers, plenty of quotes and tags.
std::string filler(std::size_t bytes) {
  // Whole lines are added only while the text stays under the limit, so the filler may end up to a
  // line short. The closing tag is added afterwards and is not counted by the loop.
  std::string out = "<script>";
  const std::string line = "window.__data.push({\"k\":\"v<span class=\\\"x\\\">\",\"n\":12345,\"t\":\"Кириллица и текст\"});\n";
  while (out.size() + line.size() < bytes) out += line;
  return out + "</script>";
}

std::string ddg_block(int i) {
  const std::string n = std::to_string(i);
  return "<div class=\"result results_links results_links_deep web-result\"><div class=\"links_main links_deep "
         "result__body\"><h2 class=\"result__title\"><a rel=\"nofollow\" class=\"result__a\" "
         "href=\"//duckduckgo.com/l/?uddg=https%3A%2F%2Fsite" + n + ".example%2Fpath%2Fto%2Fpage%3Fid%3D" + n +
         "&amp;rut=abcdef0123456789\">Заголовок результата <b>номер</b> " + n + " &amp; ещё</a></h2>"
         "<div class=\"result__extras\"><div class=\"result__extras__url\"><a class=\"result__url\" href=\"x\">site" + n +
         ".example</a></div></div><a class=\"result__snippet\" href=\"//duckduckgo.com/l/?uddg=x\">Описание страницы "
         "с <b>выделенными</b> словами и&nbsp;сущностями &#8212; довольно длинный текст, как у настоящих результатов, "
         "чтобы сниппет был похож на живой " + n + ".</a></div></div>\n";
}

// Unlike the other engine's block, the link is direct and only its ampersand is escaped. The title
// appears twice, once in an attribute and once as text.
std::string brave_block(int i) {
  const std::string n = std::to_string(i);
  return "<div class=\"snippet svelte-1xyz\" data-pos=\"" + n + "\" data-type=\"web\"><a href=\"https://site" + n +
         ".example/path?a=1&amp;b=2\" class=\"h svelte-1xyz\"><div class=\"site-wrapper\"><div class=\"favicon\"></div>"
         "<cite class=\"snippet-url\">site" + n + ".example</cite></div><div class=\"title search-snippet-title "
         "svelte-1xyz\" title=\"Заголовок результата " + n + " &amp; ещё\">Заголовок результата " + n +
         "</div></a><div class=\"generic-snippet svelte-1xyz\"><div class=\"content desktop-default-regular "
         "t-primary\">Описание страницы с <strong>выделенными</strong> словами &#8212; довольно длинный текст " + n +
         ".</div></div></div>\n";
}

// Takes the block builder as a function pointer, so both engines' pages get the same head and the
// same number of results.
std::string page_of(std::string (*block)(int)) {
  std::string results;
  // The results are built first because their size decides how much filler is needed.
  for (int i = 1; i <= 30; ++i) results += block(i);
  std::string page = "<!DOCTYPE html><html><head><title>q</title>";
  // The 200 bytes leave room for the surrounding tags. The subtraction is unsigned, so the results
  // must stay well below kPageBytes; larger blocks or more of them would wrap it to a huge size.
  page += filler(kPageBytes - results.size() - 200);
  page += "</head><body>" + results + "</body></html>";
  return page;
}

// The page is built once, outside the loop, so the time covers parsing alone.
void BM_ParseDdgPage(benchmark::State& st) {
  const std::string page = page_of(ddg_block);
  for (auto _ : st) {
    auto results = lumra::search::parse_ddg_results(page);
    benchmark::DoNotOptimize(results);
  }
  // The product is unsigned because of page.size(), while the library takes a signed count.
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * page.size()));
  // Reports the real size, since the filler stops short of the target.
  st.counters["page_kb"] = static_cast<double>(page.size()) / 1024;
}
BENCHMARK(BM_ParseDdgPage)->Unit(benchmark::kMicrosecond);

// Filler makes up for the difference in block length, so this page is nearly as large as the other
// engine's and the two throughput figures can be compared.
void BM_ParseBravePage(benchmark::State& st) {
  const std::string page = page_of(brave_block);
  for (auto _ : st) {
    auto results = lumra::search::parse_brave_results(page);
    benchmark::DoNotOptimize(results);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * page.size()));
  st.counters["page_kb"] = static_cast<double>(page.size()) / 1024;
}
BENCHMARK(BM_ParseBravePage)->Unit(benchmark::kMicrosecond);

// Parsing stays inside the loop, on the same page as BM_ParseDdgPage, so the difference between
// the two times is roughly the cost of rendering.
void BM_ParseAndRender(benchmark::State& st) {
  const std::string page = page_of(ddg_block);
  for (auto _ : st) {
    const auto results = lumra::search::parse_ddg_results(page);
    auto html = lumra::search::render_search_results("запрос", results, std::nullopt, false);
    benchmark::DoNotOptimize(html);
  }
}
// The same unit as the parse benchmarks, so the times can be subtracted directly.
BENCHMARK(BM_ParseAndRender)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
