#pragma once

#include <string>
#include <string_view>

namespace lumra::json {

// The user's words for a JSON reader's error text: the field that repeats
// or is missing, else that the content is damaged, and the line where it
// is. The English text itself belongs in the log.
[[nodiscard]] std::string user_reason(std::string_view error_text);

}  // namespace lumra::json
