#pragma once

// Repairs a store read from disk before the browser uses it: migrates old
// values, drops records that cannot be used, trims and bounds texts, clamps
// numeric settings, removes duplicates and caps the lists that grow. Never
// fails and logs nothing; a second run changes nothing.

#include <string>
#include <string_view>
#include <vector>

#include "storage/store.hpp"

namespace lumra::storage {

void normalize_store(Store& store);

// "fenik://" and "tannerwolde://" become "lumra://", "fenik:" "lumra:".
[[nodiscard]] std::string rewrite_legacy_scheme(std::string_view text);

// 1 to 255 bytes, no white space and no '/'.
[[nodiscard]] bool is_slashless_token(std::string_view text);

// Each entry made a host (entries that are none dropped), sorted by bytes,
// neighbouring duplicates removed, at most 200 kept.
void normalize_host_list(std::vector<std::string>& hosts);

}  // namespace lumra::storage
