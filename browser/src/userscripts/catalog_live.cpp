/*
 * Keeps the catalog entries fetched from the site and shows them laid over the built-in list. The
 * constructor loads the cache file, readers get merged copies under a shared lock, and
 * merge_scraped changes the list and writes the file under the exclusive lock. The built-in
 * document is held by reference and never changed, so it must outlive the LiveCatalog.
 */
#include "userscripts/catalog_live.hpp"

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/json_value.hpp"
#include "base/time.hpp"

namespace lumra::userscripts {

namespace {

nlohmann::json entry_json(const CatalogScript& s) {
  nlohmann::json o = nlohmann::json::object();
  o["author"] = s.author;
  o["code_url"] = s.code_url;
  o["created"] = s.created;
  o["daily"] = s.daily;
  o["description"] = s.description;
  o["id"] = s.id;
  o["name"] = s.name;
  // JSON has no form for NaN or infinity, so such a rating is written as null.
  o["rating"] = std::isfinite(s.rating) ? nlohmann::json(s.rating) : nlohmann::json(nullptr);
  o["tags"] = s.tags;
  o["total"] = s.total;
  o["updated"] = s.updated;
  o["url"] = s.url;
  o["version"] = s.version;
  return o;
}

}  // namespace

LiveCatalogData load_live_catalog(const std::filesystem::path& dir, std::uint64_t now) {
  LiveCatalogData data;
  auto bytes = base::read_file(dir / kLiveCatalogFile, kLiveCatalogMaxBytes);
  if (!bytes) return data;
  auto parsed = json::parse_value(*bytes);
  if (!parsed || !parsed->is_object()) return data;
  const nlohmann::json& root = *parsed;
  // With "saved" at 1000000 the cache expires at 1604800, and that second already counts as stale.
  // A missing, negative or fractional "saved" leaves 604800 alone, which is long past for a
  // present-day clock.
  std::uint64_t expiry = kLiveCatalogFreshSeconds;
  if (auto it = root.find("saved"); it != root.end() && it->is_number_unsigned()) {
    expiry += it->get<std::uint64_t>();
  }
  if (now >= expiry) return data;
  if (auto it = root.find("generated"); it != root.end() && it->is_string()) data.generated = it->get<std::string>();
  if (auto it = root.find("scripts"); it != root.end() && it->is_array()) {
    for (const auto& element : *it) {
      if (auto entry = read_catalog_script(element)) data.scripts.push_back(std::move(*entry));
    }
  }
  return data;
}

void save_live_catalog(const std::filesystem::path& dir, const LiveCatalogData& data, std::uint64_t now) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Without the folder the save is given up; the entries in memory stay usable for the run.
  if (ec || !std::filesystem::is_directory(dir, ec)) return;
  nlohmann::json root = nlohmann::json::object();
  root["generated"] = data.generated;
  root["saved"] = now;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& s : data.scripts) list.push_back(entry_json(s));
  root["scripts"] = std::move(list);
  (void)base::write_file_atomic(dir / kLiveCatalogFile, json::dump(root),
                                base::AtomicWriteOptions{}.with_temp_name(base::TempName::append));
}

// Built-in ids 1, 2, 3 with live ids 2, 9 give 1, live 2, 3, 9. The order of the built-in list is
// kept.
std::vector<CatalogScript> merge_catalog(const std::vector<CatalogScript>& builtin,
                                         const std::vector<CatalogScript>& live) {
  std::vector<CatalogScript> out = builtin;
  if (live.empty()) return out;
  std::unordered_map<std::uint64_t, std::size_t> index;
  for (std::size_t i = 0; i < out.size(); ++i) index[out[i].id] = i;
  for (const auto& entry : live) {
    if (auto it = index.find(entry.id); it != index.end()) {
      out[it->second] = entry;
    } else {
      // Appended entries are indexed too, so a repeated live id replaces the first one instead of
      // standing twice.
      index.emplace(entry.id, out.size());
      out.push_back(entry);
    }
  }
  return out;
}

LiveCatalog::LiveCatalog(std::filesystem::path dir, const CatalogDocument& builtin, CatalogClock now)
    : dir_(std::move(dir)), builtin_(builtin), now_(now ? std::move(now) : CatalogClock([] { return base::unix_seconds(); })) {
  // Done in the body because it calls now_, which must be set by then.
  data_ = load_live_catalog(dir_, now_());
}

std::vector<CatalogScript> LiveCatalog::snapshot() const {
  std::shared_lock lock(lock_);
  return merge_catalog(builtin_.scripts, data_.scripts);
}

// Searches a merged copy, so the match can be moved out; each call pays for copying the whole
// catalog.
std::optional<CatalogScript> LiveCatalog::find(std::uint64_t id) const {
  for (auto& entry : snapshot()) {
    if (entry.id == id) return std::move(entry);
  }
  return std::nullopt;
}

LiveCatalogData LiveCatalog::live() const {
  std::shared_lock lock(lock_);
  return data_;
}

std::uint64_t LiveCatalog::merge_scraped(const std::vector<CatalogScript>& scraped) {
  // Held until the file is written, so two merges can't write their files in the wrong order.
  std::unique_lock lock(lock_);
  std::unordered_map<std::uint64_t, std::size_t> index;
  for (std::size_t i = 0; i < data_.scripts.size(); ++i) index[data_.scripts[i].id] = i;
  std::uint64_t added = 0;
  for (const auto& entry : scraped) {
    if (auto it = index.find(entry.id); it != index.end()) {
      data_.scripts[it->second] = entry;
    } else {
      index.emplace(entry.id, data_.scripts.size());
      data_.scripts.push_back(entry);
      // Counts ids new to the live list, even when the built-in list already has them.
      ++added;
    }
  }
  // One reading serves both stamps. Older live entries are saved again with it and so get another
  // seven days.
  const std::uint64_t now = now_();
  data_.generated = std::to_string(now);
  save_live_catalog(dir_, data_, now);
  return added;
}

}  // namespace lumra::userscripts
