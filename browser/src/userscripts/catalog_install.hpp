#pragma once

// Installing from the catalog: "prepare" downloads a catalog script and
// describes it for the user's confirmation (metadata and rights); the
// confirmed install and the download into the downloads folder install it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "userscripts/catalog_fetch.hpp"
#include "userscripts/catalog_live.hpp"
#include "userscripts/store.hpp"

namespace lumra::userscripts {

struct PreparedInstall {
  std::string code{};
  std::string file{};
  ScriptMeta meta{};
  nlohmann::json prompt = nlohmann::json::object();
  std::uint64_t catalog_id = 0;
  std::string code_url{};
};

struct SavedCatalogScript {
  std::string path{};
  std::string name{};
};

// "<id>-<slug>.user.js".
[[nodiscard]] std::string catalog_file_name(std::uint64_t id, std::string_view name);

[[nodiscard]] std::expected<PreparedInstall, std::string> prepare_catalog_install(const LiveCatalog& catalog,
                                                                                  std::uint64_t id,
                                                                                  const CatalogFetch& fetch,
                                                                                  const ScriptStore& store);
// Saves the prepared code the user approved into `downloads` and installs
// exactly that code (nothing is fetched again), the entry's code address
// as its update address.
[[nodiscard]] std::expected<SavedCatalogScript, std::string> save_catalog_script(
    std::uint64_t id, std::string_view code, std::string_view file, std::string_view code_url,
    const std::filesystem::path& downloads, ScriptStore& store);

}  // namespace lumra::userscripts
