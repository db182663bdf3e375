#pragma once

// The pieces of the page init script, carried inside the program. Names are
// the file names in browser/assets/inject ("blocking_rules.js").

#include <optional>
#include <string_view>

namespace lumra::assets::inject {

[[nodiscard]] std::optional<std::string_view> find_piece(std::string_view name);

}  // namespace lumra::assets::inject
