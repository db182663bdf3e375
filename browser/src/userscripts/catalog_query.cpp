/*
 * Answers catalog searches as JSON and holds the small text parsers that go with them. A query
 * takes one snapshot, filters it, sorts the matches, marks the installed ones by id and cuts out a
 * page, which it adds to the catalog summary. Installed ids are read from source texts with a
 * strict number parser. Nothing is kept between calls, so each page is filtered and sorted afresh.
 */
#include "userscripts/catalog_query.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "base/text.hpp"

namespace lumra::userscripts {

namespace {

nlohmann::json item_json(const CatalogScript& s, bool installed) {
  nlohmann::json o = nlohmann::json::object();
  o["id"] = s.id;
  o["name"] = s.name;
  o["description"] = s.description;
  o["author"] = s.author;
  o["version"] = s.version;
  o["rating"] = std::isfinite(s.rating) ? nlohmann::json(s.rating) : nlohmann::json(nullptr);
  o["total"] = s.total;
  o["daily"] = s.daily;
  o["created"] = s.created;
  o["updated"] = s.updated;
  o["tags"] = s.tags;
  o["codeUrl"] = s.code_url;
  o["url"] = s.url;
  o["installed"] = installed;
  return o;
}

// q is the trimmed query and lowered its lower-case form, made once by the caller for all entries.
// After "tag:" the rest must equal a whole tag, ignoring ASCII case, so "tag:video" does not match
// the tag "videos"; plain "video" does, as a substring.
bool passes(const CatalogScript& s, std::string_view q, const std::string& lowered) {
  if (q.empty()) return true;
  if (q.starts_with("tag:")) {
    const std::string_view wanted = q.substr(4);
    return std::ranges::any_of(s.tags, [&](const std::string& t) { return base::equals_ignore_ascii_case(t, wanted); });
  }
  auto has = [&](std::string_view text) { return base::to_lower(text).find(lowered) != std::string::npos; };
  return has(s.name) || has(s.description) || has(s.author) || std::ranges::any_of(s.tags, has);
}

// Three-way on the UTF-8 bytes; descending keys flip the sign.
int cmp_text(std::string_view a, std::string_view b) { return a.compare(b) < 0 ? -1 : a == b ? 0 : 1; }
template <class T>
int cmp_num(T a, T b) { return a < b ? -1 : b < a ? 1 : 0; }

}  // namespace

// from_chars takes no plus sign, so one is cut off first; a second one, as in "++5", then fails.
// The end check rejects "12a", where parsing stops after 12, and 18446744073709551616 fails as out
// of range.
std::optional<std::uint64_t> parse_catalog_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> catalog_id_of_source(std::string_view source) {
  constexpr std::string_view kPrefix = "greasyfork:";
  if (!source.starts_with(kPrefix)) return std::nullopt;
  return parse_catalog_u64(source.substr(kPrefix.size()));
}

nlohmann::json catalog_summary_json(const LiveCatalog& catalog) {
  const CatalogDocument& builtin = catalog.builtin();
  const LiveCatalogData live = catalog.live();
  std::uint64_t extra = 0;
  for (const auto& entry : live.scripts) {
    // A live entry whose id is also built in is not counted again: 3 built-in scripts and 2 live
    // ones, one of them also built in, give a count of 4.
    if (std::ranges::none_of(builtin.scripts, [&](const CatalogScript& b) { return b.id == entry.id; })) ++extra;
  }
  nlohmann::json o = nlohmann::json::object();
  o["count"] = builtin.scripts.size() + extra;
  o["bundled"] = builtin.scripts.size();
  o["live"] = !live.scripts.empty();
  o["source"] = builtin.source.empty() ? std::string(kCatalogSourceName) : builtin.source;
  o["generated"] = live.scripts.empty() ? builtin.generated : live.generated;
  o["catalogVersion"] = builtin.version;
  return o;
}

nlohmann::json query_catalog(const LiveCatalog& catalog, const std::vector<std::string>& installed_sources,
                             std::string_view query, std::string_view sort, std::uint64_t offset,
                             std::uint64_t limit) {
  const std::string_view q = base::trim(query);
  const std::string lowered = base::to_lower(q);
  std::vector<CatalogScript> matches;
  for (auto& entry : catalog.snapshot()) {
    if (passes(entry, q, lowered)) matches.push_back(std::move(entry));
  }
  // Each order is a list of keys; the first that differs decides.
  auto order = [&](const CatalogScript& a, const CatalogScript& b) -> int {
    if (sort == "new") {
      if (int c = cmp_text(b.created, a.created)) return c;
      if (int c = cmp_text(b.updated, a.updated)) return c;
      return cmp_num(b.total, a.total);
    }
    if (sort == "name") return cmp_text(base::to_lower(a.name), base::to_lower(b.name));
    if (sort == "daily") {
      if (int c = cmp_num(b.daily, a.daily)) return c;
      return cmp_num(b.total, a.total);
    }
    if (sort == "rating") {
      if (int c = cmp_num(b.rating, a.rating)) return c;  // NaN compares equal
      return cmp_num(b.total, a.total);
    }
    if (sort == "updated") {
      if (int c = cmp_text(b.updated, a.updated)) return c;
      return cmp_num(b.total, a.total);
    }
    // Any other sort text, the empty one included, lands here.
    if (int c = cmp_num(b.total, a.total)) return c;
    return cmp_num(b.daily, a.daily);
  };
  // Stable, so entries equal on every key keep their snapshot order and do not jump between pages
  // while the catalog stays the same.
  std::ranges::stable_sort(matches, [&](const CatalogScript& a, const CatalogScript& b) { return order(a, b) < 0; });
  // A limit of 0 becomes 1 and 500 becomes 120; the value used is reported back as "limit".
  const std::uint64_t page = limit == 0 ? 1 : std::min<std::uint64_t>(limit, 120);
  std::unordered_set<std::uint64_t> installed;
  for (const auto& source : installed_sources) {
    if (auto id = catalog_id_of_source(source)) installed.insert(*id);
  }
  nlohmann::json items = nlohmann::json::array();
  // Comparing i - offset avoids the sum offset + page, which could wrap for a huge offset. An
  // offset past the last match gives an empty page.
  for (std::uint64_t i = offset; i < matches.size() && i - offset < page; ++i) {
    items.push_back(item_json(matches[i], installed.contains(matches[i].id)));
  }
  nlohmann::json out = catalog_summary_json(catalog);
  out["items"] = std::move(items);
  out["total"] = matches.size();
  out["offset"] = offset;
  out["limit"] = page;
  out["query"] = std::string(q);
  out["sort"] = std::string(sort);
  return out;
}

// Each pass adds at most one character, so the slug stops at exactly 40, and a run of other
// characters becomes one hyphen: "My Script! 2" gives "my-script-2".
std::string script_file_slug(std::string_view name) {
  std::string slug;
  std::size_t i = 0;
  while (i < name.size() && slug.size() < 40) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // One character: an ASCII byte, or a lead byte and its continuations.
    std::size_t len = 1;
    if (c >= 0x80) {
      while (i + len < name.size() && (static_cast<unsigned char>(name[i + len]) & 0xC0) == 0x80) ++len;
    }
    if (c < 0x80 && base::is_ascii_alnum(static_cast<char>(c))) {
      slug += base::ascii_lower(static_cast<char>(c));
    } else if (!slug.ends_with('-')) {
      slug += '-';
    }
    i += len;
  }
  // Outer hyphens are cut after the limit is applied, so the result may be shorter. A name without
  // ASCII letters or digits leaves nothing and becomes "script", so different names can share a
  // slug.
  const auto first = slug.find_first_not_of('-');
  if (first == std::string::npos) return "script";
  const auto last = slug.find_last_not_of('-');
  return slug.substr(first, last - first + 1);
}

}  // namespace lumra::userscripts
