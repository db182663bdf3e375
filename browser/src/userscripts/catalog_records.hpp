#pragma once

// Catalog entries of public userscripts and the catalog the program carries
// inside itself. An entry is read from an object (members by name) or from
// an array (members in record order); the same rules serve the built-in
// document and the live cache file.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumra::userscripts {

struct CatalogScript {
  std::uint64_t id = 0;
  std::string name{};
  std::string description{};
  std::string author{};
  std::string version{};
  double rating = 0.0;
  std::uint64_t total = 0;
  std::uint64_t daily = 0;
  std::string created{};
  std::string updated{};
  std::vector<std::string> tags{};
  std::string code_url{};
  std::string url{};
  friend bool operator==(const CatalogScript&, const CatalogScript&) = default;
};

struct CatalogDocument {
  std::uint32_t version = 0;
  std::string source{};
  std::string generated{};
  std::vector<CatalogScript> scripts{};
};

// The catalog site (list pages under "/en/scripts") and the host that
// serves the script files.
inline constexpr std::string_view kCatalogSite = "https://greasyfork.org";
inline constexpr std::string_view kCatalogCodeHost = "https://update.greasyfork.org";
inline constexpr std::string_view kCatalogSourceName = "Greasy Fork";

enum class CatalogField : std::uint8_t {
  id, name, description, author, version, rating, total, daily, created, updated, tags, code_url, url, skip
};

[[nodiscard]] CatalogField catalog_script_field(std::string_view member);
[[nodiscard]] std::expected<CatalogScript, std::string> read_catalog_script(const nlohmann::json& value);
[[nodiscard]] CatalogScript clone_catalog_script(const CatalogScript& entry);

// A whole document; any fault gives the fallback (version 1, the source's
// name, no entries): one bad entry empties the whole list.
[[nodiscard]] CatalogDocument parse_catalog_json(std::string_view text);
// The program's own catalog, read once on first use from any thread.
[[nodiscard]] const CatalogDocument& builtin_catalog();
// The text the built-in catalog is read from.
[[nodiscard]] std::string_view builtin_catalog_text();

}  // namespace lumra::userscripts
