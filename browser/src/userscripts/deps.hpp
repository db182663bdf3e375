#pragma once

// The files userscripts name with "require" and "resource": downloaded once
// per start by a background pass, checked against their expected hash and
// kept under the userscripts folder ("cache/require", "cache/resource"),
// one file per address named by the address's SHA-256. Pages never fetch
// them; the page data is built from this cache.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "userscripts/meta.hpp"

namespace lumra::userscripts {

enum class DepKind { require, resource };

inline constexpr std::size_t kMaxDepBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kDepUserAgent = "LUMRA/1.2 userscript";

[[nodiscard]] std::string_view dep_kind_name(DepKind kind);
[[nodiscard]] std::filesystem::path dep_cache_path(const std::filesystem::path& dir, DepKind kind,
                                                   std::string_view url);

// The cached bytes, or nothing when the file is missing or unreadable. With
// an expected hash, a file that does not match is deleted and reads as absent.
[[nodiscard]] std::optional<std::string> read_cached_dep(const std::filesystem::path& dir, DepKind kind,
                                                         std::string_view url, std::string_view expected_sha256);
// One whole-file atomic write; readers see the old file, the new one or none.
[[nodiscard]] std::expected<void, std::string> write_cached_dep(const std::filesystem::path& dir, DepKind kind,
                                                                std::string_view url, std::string_view bytes);

// One GET of an https address. A body longer than the cap is a failure, not
// a cut copy: a truncated script must never run as if it were whole.
[[nodiscard]] std::expected<std::string, std::string> fetch_dep_https(std::string_view url);

struct ScriptDeps {
  std::string id{};
  std::vector<ScriptRequire> requires_{};
  std::vector<ScriptResource> resources{};
};

using DepFetch = std::function<std::expected<std::string, std::string>(const std::string& url)>;

// The dependencies of every script, one after another: cached ones are
// kept, missing ones fetched, checked and written; failures go to the
// script's error log. True when at least one file was written.
[[nodiscard]] bool fetch_script_deps(const std::filesystem::path& dir, const std::vector<ScriptDeps>& scripts,
                                     const DepFetch& fetch);

}  // namespace lumra::userscripts
