#pragma once

// What the catalog dialog asks: a page of the catalog filtered by a search
// text or a topic, sorted, with the entries already installed marked; the
// summary line of the catalog as a whole; and the file name slug of a
// script's name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "userscripts/catalog_live.hpp"

namespace lumra::userscripts {

[[nodiscard]] nlohmann::json catalog_summary_json(const LiveCatalog& catalog);

// `installed_sources` are the `source` texts of the installed scripts.
[[nodiscard]] nlohmann::json query_catalog(const LiveCatalog& catalog,
                                           const std::vector<std::string>& installed_sources, std::string_view query,
                                           std::string_view sort, std::uint64_t offset, std::uint64_t limit);

// The catalog id of a source "greasyfork:<digits>" (one leading "+" allowed).
[[nodiscard]] std::optional<std::uint64_t> catalog_id_of_source(std::string_view source);

// 1 to 40 characters of lower-case ASCII letters, digits and hyphens.
[[nodiscard]] std::string script_file_slug(std::string_view name);

// An unsigned decimal number with an optional leading "+"; nothing for a
// sign alone, any other character or an overflow.
[[nodiscard]] std::optional<std::uint64_t> parse_catalog_u64(std::string_view text);

}  // namespace lumra::userscripts
