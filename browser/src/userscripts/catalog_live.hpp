#pragma once

// The live catalog: entries fetched from the catalog site, kept in memory
// for the run and cached in the profile's userscripts folder as
// "catalog-live.json" for seven days after it was written. Readers see the
// whole catalog as the built-in list with the live entries laid over it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "userscripts/catalog_records.hpp"

namespace lumra::userscripts {

inline constexpr std::uint64_t kLiveCatalogFreshSeconds = 604'800;
inline constexpr std::string_view kLiveCatalogFile = "catalog-live.json";
// The cache holds what a few list pages gave (each at most 4 MiB).
inline constexpr std::size_t kLiveCatalogMaxBytes = 16'777'216;

struct LiveCatalogData {
  std::string generated{};
  std::vector<CatalogScript> scripts{};
};

// Unix seconds; tests pass their own clock.
using CatalogClock = std::function<std::uint64_t()>;

// The file in `dir`, or an empty catalog when it is missing, unreadable,
// malformed or stale. Bad entries are skipped one by one.
[[nodiscard]] LiveCatalogData load_live_catalog(const std::filesystem::path& dir, std::uint64_t now);
// Writes the file (folder created when missing); failures are silent.
void save_live_catalog(const std::filesystem::path& dir, const LiveCatalogData& data, std::uint64_t now);

// The built-in list with `live` laid over it: a live entry with a known id
// takes that entry's place, new ids follow in live order.
[[nodiscard]] std::vector<CatalogScript> merge_catalog(const std::vector<CatalogScript>& builtin,
                                                       const std::vector<CatalogScript>& live);

class LiveCatalog {
 public:
  // Reads the cache of `dir` at once.
  LiveCatalog(std::filesystem::path dir, const CatalogDocument& builtin, CatalogClock now = {});

  [[nodiscard]] std::vector<CatalogScript> snapshot() const;
  [[nodiscard]] std::optional<CatalogScript> find(std::uint64_t id) const;
  [[nodiscard]] LiveCatalogData live() const;
  [[nodiscard]] const CatalogDocument& builtin() const { return builtin_; }

  // Lays freshly scraped entries over the live list (same id in place, new
  // ones appended), stamps it and writes the file, all under the write
  // lock. Returns the number appended.
  std::uint64_t merge_scraped(const std::vector<CatalogScript>& scraped);

 private:
  std::filesystem::path dir_;
  const CatalogDocument& builtin_;
  CatalogClock now_;
  mutable std::shared_mutex lock_;
  LiveCatalogData data_;
};

}  // namespace lumra::userscripts
