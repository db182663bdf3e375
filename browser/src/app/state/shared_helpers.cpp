/*
 * Turns plain values into the forms the UI and page scripts take, keeping no state between calls.
 * Both vault lookups go through one origin filter, so the account list and the fill agree on which
 * entries belong to a page; only the fill carries a password.
 */
#include "app/state/shared_helpers.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "base/url.hpp"
#include "vault/entry_list.hpp"

namespace lumra::app::state {

std::string install_caption(bool installed, std::string_view script_name) {
  return std::string(installed ? "Обновление" : "Установка") + ": " + std::string(script_name);
}

std::string install_script_title() { return "Установка скрипта"; }
std::string json_empty_string_text() { return "\"\""; }
std::string json_error_text() { return "\"ошибка\""; }
std::string json_null_text() { return "null"; }

std::string cookie_header(const std::vector<Cookie>& cookies) {
  std::string out;
  for (const auto& [name, value] : cookies) {
    // Every pair adds at least "=", so a non-empty buffer proves that a pair came before, even one
    // with an empty name and value.
    if (!out.empty()) out += "; ";
    out += name + "=" + value;
  }
  return out;
}

std::optional<OverlayRect> parse_overlay_rect(const nlohmann::json& array) {
  if (!array.is_array() || array.size() != 4) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    // The type is tested first because get<double>() throws on a string or null. One bad element
    // rejects the whole rectangle.
    if (!array[i].is_number()) return std::nullopt;
    v[i] = array[i].get<double>();
    if (!std::isfinite(v[i])) return std::nullopt;
  }
  // Only the size is clamped: [-10, 20, 0, -5] gives x -10, y 20, width 1, height 1.
  return OverlayRect{v[0], v[1], std::max(v[2], 1.0), std::max(v[3], 1.0)};
}

nlohmann::json vault_accounts_json(std::string_view page_origin, bool subdomains,
                                   const std::vector<vault::VaultEntry>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const vault::VaultEntry& e : vault::filter_entries_by_origin(entries, page_origin, subdomains))
    out.push_back({{"id", e.id}, {"title", e.title}, {"username", e.username}});
  return out;
}

std::optional<VaultFill> first_vault_match(std::string_view page_origin, bool subdomains,
                                           const std::vector<vault::VaultEntry>& entries) {
  // When several entries match, the first in the filter's order wins.
  const auto matches = vault::filter_entries_by_origin(entries, page_origin, subdomains);
  if (matches.empty()) return std::nullopt;
  const vault::VaultEntry& e = matches.front();
  return VaultFill{e.username, e.password, e.id};
}

}  // namespace lumra::app::state
