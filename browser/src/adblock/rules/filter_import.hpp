#pragma once

// Filter lists in the EasyList / uBlock form merged into the rules in force:
// only generic element-hiding rules ("##selector") and whole-host rules
// ("||host^") are taken; everything else in a list is skipped. A host rule
// with a path, a port or options that narrow it ("||google.com/gen_204?",
// "$third-party") is no whole-host rule: taken as one it would block every
// page of the host. Such rules are counted, so the user hears of them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "adblock/rules/rules.hpp"

namespace lumra::adblock {

// A list file or download larger than this is refused (12 MiB).
inline constexpr std::size_t kFilterListMaxBytes = std::size_t{12} << 20;
// A merge never grows the sets beyond these; longer sets are kept whole.
inline constexpr std::size_t kMergedHostsCap = 3000;
inline constexpr std::size_t kMergedSelectorsCap = 300;

struct FilterMerge {
  Rules rules;  // `blocked_hosts` and `cosmetic` merged and sorted; the rest as given
  std::size_t hosts_added = 0;
  std::size_t selectors_added = 0;
  std::size_t narrow_host_rules = 0;  // "||" rules left out: a path, a port or narrowing options
};

// The host of one trimmed "||" line, lower-cased, or empty when it names
// none that can be blocked.
[[nodiscard]] std::string filter_line_host(std::string_view line);
// Whether that line blocks its whole host: nothing after the host but the
// separator "^" (an end anchor "|" allowed) and options that do not narrow
// it ("important", "all").
[[nodiscard]] bool names_whole_host(std::string_view line);

// What an import brought: the rules now in force and what it left out.
struct FilterImport {
  Rules rules;
  std::size_t narrow_host_rules = 0;
};
// The status line's part after "Правила блокировки обновлены: ".
[[nodiscard]] std::string filter_import_summary(const FilterImport& import);
// Whether a selector taken from a "##" line may be used as it is.
[[nodiscard]] bool acceptable_selector(std::string_view selector);

// One pass over the list's lines; `base` gives every member but the two sets.
[[nodiscard]] FilterMerge merge_filter_list(const Rules& base, std::string_view text);

// Merges into the rules in force, relabels, fingerprints, saves to
// `rules_file` and swaps the result in. Nothing changes on failure.
[[nodiscard]] std::expected<FilterImport, std::string> import_filter_list(std::string_view text,
                                                                   const std::filesystem::path& rules_file,
                                                                   std::uint64_t now_unix);

// The EasyList list at its publisher's site.
inline constexpr std::string_view kEasyListUrl = "https://easylist.to/easylist/easylist.txt";

// Downloads a list (https only, at most kFilterListMaxBytes, UTF-8).
[[nodiscard]] std::expected<std::string, std::string> fetch_filter_list(std::string_view url);

// A list file: at most kFilterListMaxBytes, UTF-8 (a byte-order mark stays).
[[nodiscard]] std::expected<std::string, std::string> read_filter_file(const std::filesystem::path& path);

}  // namespace lumra::adblock
