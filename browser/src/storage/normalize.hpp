#pragma once

// Repairs a store read from disk before the browser uses it: migrates old
// values, drops records that cannot be used, trims and bounds texts, clamps
// numeric settings, removes duplicates and caps the lists that grow. Never
// fails and logs nothing; a second run changes nothing.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/store.hpp"

namespace lumra::storage {

void normalize_store(Store& store);

// The bounds of a saved tab, those of a history entry: an address of 2000
// characters, a title of 300; a navigation list of 50 addresses.
inline constexpr std::size_t kTabUrlChars = 2000;
inline constexpr std::size_t kTabTitleChars = 300;
inline constexpr std::size_t kTabNavEntries = 50;

// Cuts each tab's address, title, split address and title and navigation
// list to those bounds (the list keeps the entries up to the current one).
// A text as long as a whole file would otherwise be copied into every view
// model push.
void cap_tab_texts(std::vector<SessionTab>& tabs);

// A saved tab list as a load leaves it: tabs without an address dropped,
// texts capped as above, group names bounded.
void bound_tabs(std::vector<SessionTab>& tabs);

// "fenik://" and "tannerwolde://" become "lumra://", "fenik:" "lumra:".
[[nodiscard]] std::string rewrite_legacy_scheme(std::string_view text);

// 1 to 255 bytes, no white space and no '/'.
[[nodiscard]] bool is_slashless_token(std::string_view text);

// Each entry made a host (entries that are none dropped), sorted by bytes,
// neighbouring duplicates removed, at most 200 kept.
void normalize_host_list(std::vector<std::string>& hosts);

}  // namespace lumra::storage
