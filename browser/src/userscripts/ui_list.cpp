/*
 * Turns installed scripts into JSON for display: one full document of all scripts sorted by name,
 * and a shorter list of those matching one page address, enabled ones first. Sorting works on the
 * finished JSON items, so the comparators read the fields back and put up with missing or mistyped
 * ones. Both sorts are stable, so items that compare equal keep the order of the list passed in.
 */
#include "userscripts/ui_list.hpp"

#include <algorithm>
#include <charconv>

#include "base/text.hpp"
#include "userscripts/url_match.hpp"

namespace lumra::userscripts {
namespace {

// The view points into the item and is valid only while the item stays unchanged. A missing or
// non-text name counts as empty and sorts first.
std::string_view name_of(const nlohmann::json& item) {
  const auto it = item.find("name");
  return it != item.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                             : std::string_view();
}

bool enabled_of(const nlohmann::json& item) {
  const auto it = item.find("enabled");
  return it != item.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool lowercase_less(std::string_view a, std::string_view b) {
  const std::string la = base::to_lower(a);
  const std::string lb = base::to_lower(b);
  // Bytes are compared as unsigned: a Cyrillic letter starts with byte 0xD0 or higher in UTF-8 and
  // so sorts after "z" (0x7A), where a signed char would be negative and sort before it.
  return std::lexicographical_compare(la.begin(), la.end(), lb.begin(), lb.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

bool cmp_scripts_by_name(const nlohmann::json& a, const nlohmann::json& b) {
  return lowercase_less(name_of(a), name_of(b));
}

bool cmp_scripts_enabled_then_name(const nlohmann::json& a, const nlohmann::json& b) {
  const bool ea = enabled_of(a);
  const bool eb = enabled_of(b);
  // Unequal states mean exactly one is enabled, and returning ea puts that one first.
  if (ea != eb) return ea;
  return cmp_scripts_by_name(a, b);
}

// The inverse of the source text built by install_catalog_code: "greasyfork:123" gives 123, while
// "file", "greasyfork:" and "greasyfork:-5" give none.
std::optional<std::uint64_t> catalog_id_of(std::string_view source) {
  constexpr std::string_view kPrefix = "greasyfork:";
  if (!source.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = source.substr(kPrefix.size());
  // from_chars takes no plus sign, so one is removed here; "+5" gives 5, but "++5" fails the digit
  // test.
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty() || !std::ranges::all_of(rest, base::is_ascii_digit)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // With only digits left, this catches numbers above 18446744073709551615, which give none
  // instead of a wrapped value.
  if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return value;
}

// The script's code is left out, and each dependency is reduced to its address, without its hash.
// catalogId is null for a script that did not come from the catalog.
nlohmann::json installed_item(const InstalledScript& s) {
  nlohmann::json requires_urls = nlohmann::json::array();
  for (const ScriptRequire& r : s.requires_) requires_urls.push_back(r.url);
  const auto id = catalog_id_of(s.source);
  return {
      {"id", s.id},
      {"catalogId", id ? nlohmann::json(*id) : nlohmann::json(nullptr)},
      {"name", s.name},
      {"version", s.version},
      {"description", s.description},
      {"author", s.author},
      {"enabled", s.enabled},
      {"source", s.source},
      {"file", s.file},
      {"updated", s.updated},
      {"matches", s.matches},
      {"includes", s.includes},
      {"grants", s.grants},
      {"connects", s.connects},
      {"requires", std::move(requires_urls)},
      {"runAt", s.run_at},
      {"noframes", s.noframes},
      {"warnings", s.warnings},
      {"legacy", s.legacy},
  };
}

std::vector<nlohmann::json> site_script_items(const std::vector<InstalledScript>& list, std::string_view url) {
  std::vector<nlohmann::json> items;
  // Addresses of other schemes get an empty list before any pattern is tried.
  if (!url.starts_with("http://") && !url.starts_with("https://") && !url.starts_with("file://")) return items;
  for (const InstalledScript& s : list) {
    if (!script_matches_url(s, url)) continue;
    items.push_back({{"id", s.id},
                     {"name", s.name},
                     {"version", s.version},
                     {"author", s.author},
                     {"description", s.description},
                     {"enabled", s.enabled},
                     {"runAt", s.run_at},
                     {"noframes", s.noframes}});
  }
  std::ranges::stable_sort(items, cmp_scripts_enabled_then_name);
  return items;
}

// Each script yields one item, so count equals the length of items.
nlohmann::json installed_list_document(const std::vector<InstalledScript>& list) {
  std::vector<nlohmann::json> items;
  items.reserve(list.size());
  for (const InstalledScript& s : list) items.push_back(installed_item(s));
  std::ranges::stable_sort(items, cmp_scripts_by_name);
  return {{"count", list.size()}, {"items", std::move(items)}};
}

}  // namespace lumra::userscripts
