/*
 * Fills and reads a disk cache of the files scripts depend on. fetch_script_deps walks the scripts
 * and fetch_one handles one file: a cached copy that passes its hash ends the work, otherwise the
 * given fetch function supplies the bytes, which are hashed and only then written. Download and
 * hash failures go to the script's error log, and the walk goes on with the next file.
 */
#include "userscripts/deps.hpp"

#include <chrono>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/http_client.hpp"
#include "base/text.hpp"
#include "userscripts/db.hpp"

namespace lumra::userscripts {

// These names are also the cache folder names, so changing one strands the files already stored.
std::string_view dep_kind_name(DepKind kind) { return kind == DepKind::require ? "require" : "resource"; }

std::filesystem::path dep_cache_path(const std::filesystem::path& dir, DepKind kind, std::string_view url) {
  // The hash turns an address of any length into a fixed-length name without separators. The whole
  // address counts, so a changed query string is a separate entry.
  return dir / "cache" / dep_kind_name(kind) / sha256_hex(url);
}

std::optional<std::string> read_cached_dep(const std::filesystem::path& dir, DepKind kind, std::string_view url,
                                           std::string_view expected_sha256) {
  const auto path = dep_cache_path(dir, kind, url);
  auto bytes = base::read_file(path, kMaxDepBytes);
  if (!bytes) return std::nullopt;
  // Lowercasing lets a hash written in capitals match. A mismatch removes the file, and fetch_one
  // then goes on to download it again.
  if (!expected_sha256.empty() && sha256_hex(*bytes) != base::to_ascii_lower(expected_sha256)) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return std::nullopt;
  }
  return std::move(*bytes);
}

std::expected<void, std::string> write_cached_dep(const std::filesystem::path& dir, DepKind kind, std::string_view url,
                                                  std::string_view bytes) {
  const auto path = dep_cache_path(dir, kind, url);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // No flush is asked for: a lost copy can be downloaded again.
  return base::write_file_atomic(path, bytes, base::AtomicWriteOptions{}.with_flush(false));
}

std::expected<std::string, std::string> fetch_dep_https(std::string_view url) {
  if (!url.starts_with("https://")) return std::unexpected("разрешены только https-адреса");
  base::HttpRequest request;
  request.url = std::string(url);
  request.user_agent = std::string(kDepUserAgent);
  request.timeout = std::chrono::seconds(25);
  request.max_redirects = 5;
  request.https_only = true;
  request.max_body_bytes = kMaxDepBytes;
  request.accept_compressed = false;
  auto response = base::http_fetch(request);
  if (!response && response.error().kind == base::HttpErrorKind::refused_scheme)
    return std::unexpected("разрешены только https-адреса");
  if (!response) {
    const bool reading = response.error().kind == base::HttpErrorKind::too_large;
    return std::unexpected((reading ? "чтение: " : "загрузка: ") + response.error().reason);
  }
  // Without this check an error page would be cached as a script.
  if (response->status >= 400) return std::unexpected("загрузка: HTTP " + std::to_string(response->status));
  return std::move(response->body);
}

namespace {

// Returns true when the entry was written now.
bool fetch_one(const std::filesystem::path& dir, const std::string& id, DepKind kind, const std::string& url,
               const std::string& sha256, const DepFetch& fetch) {
  const std::string label = kind == DepKind::require ? "@require: " : "@resource: ";
  if (read_cached_dep(dir, kind, url, sha256)) return false;
  auto body = fetch(url);
  if (!body) {
    record_script_error(dir, id, label + body.error());
    return false;
  }
  if (!sha256.empty() && sha256_hex(*body) != base::to_ascii_lower(sha256)) {
    record_script_error(dir, id,
                        kind == DepKind::require ? "@require: хеш не совпал, код не установлен" : "@resource: хеш не совпал");
    return false;
  }
  return write_cached_dep(dir, kind, url, *body).has_value();
}

}  // namespace

bool fetch_script_deps(const std::filesystem::path& dir, const std::vector<ScriptDeps>& scripts,
                       const DepFetch& fetch) {
  // The |= below evaluates its right side each time, so one written file does not stop the later
  // ones from being fetched.
  bool written = false;
  for (const auto& script : scripts) {
    for (const auto& r : script.requires_)
      if (!r.url.empty()) written |= fetch_one(dir, script.id, DepKind::require, r.url, r.sha256, fetch);
    for (const auto& r : script.resources)
      if (!r.url.empty()) written |= fetch_one(dir, script.id, DepKind::resource, r.url, r.sha256, fetch);
  }
  return written;
}

}  // namespace lumra::userscripts
