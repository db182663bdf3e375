#pragma once

// Names of workspaces and saved tab sets, as the user types them.

#include <optional>
#include <string>
#include <string_view>

namespace lumra::app::workspaces {

inline constexpr std::size_t kNameLimit = 40;

// Trimmed of white space at both ends and cut to its first 40 characters;
// none when nothing is left.
[[nodiscard]] std::optional<std::string> clean_name(std::string_view typed);

// Set names are equal when they differ at most in the case of Latin letters.
[[nodiscard]] bool same_set_name(std::string_view a, std::string_view b);

}  // namespace lumra::app::workspaces
