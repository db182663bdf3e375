#pragma once

// Small helpers the UI bridge and the event handlers share: fixed texts and
// JSON fallbacks for page scripts, the overlay rectangle of a UI command,
// the cookie header and the vault lookups of the page bridges. (The storage
// scan's site list and a profile's second window have their one home with
// their features: the clean plan and the profiles' process host.)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vault/vault_entry.hpp"

namespace lumra::app::state {

// "Установка: name" for a new script, "Обновление: name" for an installed one.
[[nodiscard]] std::string install_caption(bool installed, std::string_view script_name);
[[nodiscard]] std::string install_script_title();

// Texts put into a page script in place of a value that could not be encoded.
[[nodiscard]] std::string json_empty_string_text();
[[nodiscard]] std::string json_error_text();
[[nodiscard]] std::string json_null_text();

// A cookie as the engine lists it: name and value.
using Cookie = std::pair<std::string, std::string>;
// "a=1; b=2"; empty for no cookies.
[[nodiscard]] std::string cookie_header(const std::vector<Cookie>& cookies);

struct OverlayRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const OverlayRect&, const OverlayRect&) = default;
};
// Exactly four finite numbers; width and height below 1 become 1.
[[nodiscard]] std::optional<OverlayRect> parse_overlay_rect(const nlohmann::json& array);

// [{id, title, username}] of the vault's entries that serve the page
// origin (the vault's own origin rule); never a password.
[[nodiscard]] nlohmann::json vault_accounts_json(std::string_view page_origin, bool subdomains,
                                                 const std::vector<vault::VaultEntry>& entries);
struct VaultFill {
  std::string username;
  std::string password;
  std::uint64_t id = 0;
};
[[nodiscard]] std::optional<VaultFill> first_vault_match(std::string_view page_origin, bool subdomains,
                                                         const std::vector<vault::VaultEntry>& entries);

}  // namespace lumra::app::state
