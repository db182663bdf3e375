#pragma once

// Texts written into generated scripts. Every value becomes a JSON string
// literal that is also safe anywhere inside a script: quotes, backslashes and
// control characters escaped, every non-ASCII character (U+2028 and U+2029
// included) written as \uXXXX, ill-formed UTF-8 as \ufffd, and "</" written
// "<\/". So a rule with a line break or a backslash can never end the
// literal early, and the script stays plain ASCII.

#include <span>
#include <string>
#include <string_view>

namespace lumra::adblock {

void append_js_string_literal(std::string& out, std::string_view text);
[[nodiscard]] std::string js_string_literal(std::string_view text);

// "[" + the texts as literals joined by "," + "]"; "[]" when empty.
[[nodiscard]] std::string js_string_array(std::span<const std::string> texts);

}  // namespace lumra::adblock
