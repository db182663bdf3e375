#pragma once

// Readers of user-typed hosts, addresses and language codes that the store
// normalisation needs.

#include <optional>
#include <string>
#include <string_view>

namespace lumra::storage {

// True when any character of `text` is Unicode white space.
[[nodiscard]] bool has_white_space(std::string_view text);

// The trimmed code when it is 2 to 12 ASCII letters or '-', else "ru".
[[nodiscard]] std::string normalize_lang_code(std::string_view text);

// The home-page address: blank or unusable text gives the new-tab page, a
// bare host with a dot gets "https://".
[[nodiscard]] std::string normalize_url(std::string_view text);

}  // namespace lumra::storage
