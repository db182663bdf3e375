#pragma once

// Small helpers the UI bridge and the event handlers share: fixed texts and
// JSON fallbacks for page scripts, the parsing of two UI command members,
// cookie and vault lookups for page bridges, the site list of the storage
// scan, and starting a second browser window for a profile.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace lumra::app::state {

// "Установка: name" for a new script, "Обновление: name" for an installed one.
[[nodiscard]] std::string install_caption(bool installed, std::string_view script_name);
[[nodiscard]] std::string install_script_title();

// Texts put into a page script in place of a value that could not be encoded.
[[nodiscard]] std::string json_empty_string_text();
[[nodiscard]] std::string json_error_text();
[[nodiscard]] std::string json_null_text();

struct Cookie {
  std::string name;
  std::string value;
};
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

// One saved login as the page bridges see it.
struct VaultAccount {
  std::uint64_t id = 0;
  std::string origin;
  std::string title;
  std::string username;
  std::string password;
};
// Trimmed, ASCII lower-cased, default ports dropped.
[[nodiscard]] std::string normalize_origin(std::string_view origin);
// The entry's origin equals the page's, or is a subdomain of it when allowed.
[[nodiscard]] bool origin_matches(std::string_view entry_origin, std::string_view page_origin, bool subdomains);
// [{id, title, username}] of the matching entries; never a password.
[[nodiscard]] nlohmann::json vault_accounts_json(std::string_view page_origin, bool subdomains,
                                                 std::span<const VaultAccount> entries);
struct VaultFill {
  std::string username;
  std::string password;
  std::uint64_t id = 0;
};
[[nodiscard]] std::optional<VaultFill> first_vault_match(std::string_view page_origin, bool subdomains,
                                                         std::span<const VaultAccount> entries);

// Adds (origin, host) of a page to the storage scan's list: at most 20
// pairs, each origin once, http and https pages only.
inline constexpr std::size_t kUsageSites = 20;
void push_usage_origin(std::vector<std::pair<std::string, std::string>>& list, std::set<std::string>& seen,
                       std::string_view url);

// Starts `exe --profile id` without waiting for it.
[[nodiscard]] std::expected<pid_t, std::string> spawn_profile_window(const std::filesystem::path& exe,
                                                                     const std::string& profile_id);

}  // namespace lumra::app::state
