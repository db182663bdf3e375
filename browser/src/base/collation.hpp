#pragma once

#include <string>
#include <string_view>

namespace lumra::base {

// A key whose byte order (compared as unsigned bytes, as std::string
// compares) is the order of Russian collation: the order people read lists
// in. One key per text lets a long list be sorted with plain comparisons.
// Ill-formed UTF-8 is read with replacement characters.
[[nodiscard]] std::string russian_sort_key(std::string_view utf8);

}  // namespace lumra::base
