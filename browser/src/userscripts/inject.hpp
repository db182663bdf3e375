#pragma once

// The userscript piece of the page init script: which installed scripts
// go into pages (enabled, every require cached), the per-script object the
// in-page runtime boots with, and the per-run tokens that sign a script's
// bridge messages. Pages decide for themselves which scripts match.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "userscripts/store.hpp"

namespace lumra::userscripts {

// First 32 hex digits of SHA-256(secret "\n" id).
[[nodiscard]] std::string script_token(std::string_view secret, std::string_view script_id);

// What the in-page runtime checks the browser's calls against. The runtime
// lives in the page's own world, so it never holds the bridge secret itself
// (that one signs the browser world's messages); a page that read this one
// could only fake calls into its own runtime.
[[nodiscard]] std::string dispatch_secret(std::string_view secret);

// The id of the seeded "music-region.js": the one script whose token may
// ask for a music page in a proxy tab. Its runtime record carries
// "proxyTab", and the runtime hands it, and no other script, that call.
// Profiles seeded before the file had a header keep it without one, under
// the id its file name gives.
[[nodiscard]] const std::string& music_script_id();
[[nodiscard]] bool is_music_script_id(std::string_view id);
// That file as the folder holds it, not a script installed from an address
// that took the same name.
[[nodiscard]] bool is_music_script(const InstalledScript& script);

// The next cached require from `pos` on (moved past it) that is valid
// UTF-8; missing and non-text ones are skipped. None at the end.
[[nodiscard]] std::optional<std::string> next_cached_require(const std::filesystem::path& dir,
                                                             const std::vector<ScriptRequire>& requires_,
                                                             std::size_t& pos);

// Enabled, and every require is in the cache and matches its hash.
[[nodiscard]] bool script_goes_into_pages(const std::filesystem::path& dir, const InstalledScript& script);
// Why a script with a require that is not in the cache does not run (its
// row in the list shows it), or nothing when every require is there.
[[nodiscard]] std::optional<std::string> waiting_for_requires(const std::filesystem::path& dir,
                                                              const InstalledScript& script, bool fetching);

[[nodiscard]] nlohmann::json script_runtime_json(const std::filesystem::path& dir, const InstalledScript& script,
                                                 std::string_view secret);

struct UserscriptPiece {
  std::string text{};                // the runtime and its boot call, or empty
  std::vector<std::string> sites{};  // engine address patterns; empty: every page
};

// `runtime` followed by the boot call with every qualifying script (empty
// when none qualifies), and the sites where one of them may run: the rest
// of the web never loads the runtime.
[[nodiscard]] UserscriptPiece build_userscript_piece(const std::filesystem::path& dir, std::string_view runtime,
                                                     const std::vector<InstalledScript>& scripts,
                                                     std::string_view secret);

}  // namespace lumra::userscripts
