#pragma once

// The metadata block at the head of a userscript: identity, descriptive
// texts, page patterns, permissions, dependencies, run time and the
// warnings the user sees before installing. Parsing never fails; a text
// without a name becomes a legacy script that runs everywhere.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumra::userscripts {

struct ScriptRequire {
  std::string url{};
  std::string sha256{};  // lowercase hex, empty when the header gives none
  friend bool operator==(const ScriptRequire&, const ScriptRequire&) = default;
};

struct ScriptResource {
  std::string name{};
  std::string url{};
  std::string sha256{};
  friend bool operator==(const ScriptResource&, const ScriptResource&) = default;
};

struct ScriptMeta {
  std::string id{};
  std::string file{};
  std::string name{};
  std::string namespace_{};
  std::string version{};
  std::string description{};
  std::string author{};
  std::vector<std::string> matches{};
  std::vector<std::string> includes{};
  std::vector<std::string> excludes{};
  std::vector<std::string> exclude_matches{};
  std::string run_at = "document-idle";
  std::vector<std::string> grants{};
  std::vector<std::string> connects{};
  std::vector<ScriptRequire> requires_{};
  std::vector<ScriptResource> resources{};
  std::string icon{};
  std::string update_url{};
  std::string download_url{};
  std::string homepage{};
  std::string support{};
  std::string license{};
  std::string header{};
  std::vector<std::string> warnings{};
  std::string source = "file";
  std::map<std::string, std::string> names{};
  std::map<std::string, std::string> descriptions{};
  std::uint64_t installed = 0;
  std::uint64_t updated = 0;
  bool noframes = false;
  bool legacy = false;
  bool enabled = true;
};

// The header's texts reach the scripts panel with every push and each page
// the script runs in, so they are cut like tab titles: names, version,
// author, namespace and license to kMetaShortChars characters, descriptions
// to kMetaDescriptionChars; an address longer than kMetaAddressBytes is
// dropped (a cut one would lead elsewhere), and only the first
// kMetaLanguages translations of the name and of the description are kept.
// The id is taken from the whole name and namespace, so a script keeps it.
inline constexpr std::size_t kMetaShortChars = 300;
inline constexpr std::size_t kMetaDescriptionChars = 2000;
inline constexpr std::size_t kMetaAddressBytes = 65'536;  // an icon may be a data: address
inline constexpr std::size_t kMetaLanguages = 64;

// The file name is kept in `file` and names a legacy script; callers
// without a file yet pass a placeholder such as "script.user.js".
[[nodiscard]] ScriptMeta parse_userscript_meta(std::string_view code, std::string_view file, bool enabled);

// One item of a list value at `pos` (moved past it), or none at the end.
[[nodiscard]] std::optional<std::string> next_list_token(std::string_view value, std::size_t& pos);
// Items cut at white space and commas, empty pieces dropped.
[[nodiscard]] std::vector<std::string> split_meta_list(std::string_view value);
// (url, sha256) of a "require"/"resource" value with an optional "#sha256=" fragment.
[[nodiscard]] std::pair<std::string, std::string> parse_sha256_fragment(std::string_view value);
// SHA-256 as 64 lowercase hex digits.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// Length in bytes of the Unicode white-space character at `pos`, 0 when
// there is none there.
[[nodiscard]] std::size_t white_space_at(std::string_view text, std::size_t pos);

namespace warning {
inline constexpr std::string_view no_patterns = "Нет @match или @include: скрипт не будет запускаться.";
inline constexpr std::string_view unknown_run_at = "Неизвестный @run-at: ";
inline constexpr std::string_view all_sites = "Скрипт запускается на всех сайтах.";
inline constexpr std::string_view connect_any = "@connect * разрешает запросы на любой домен.";
inline constexpr std::string_view require_https = "@require должен быть https.";
inline constexpr std::string_view require_no_hash = "@require без #sha256: целостность не проверяется.";
}  // namespace warning

}  // namespace lumra::userscripts
