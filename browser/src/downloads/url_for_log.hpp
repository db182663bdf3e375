#pragma once

#include <string>
#include <string_view>

namespace lumra::downloads {

// An address fit for the log: scheme, host, port and path only. User info,
// query and fragment can carry passwords and signed tokens, so they go; an
// address without "//" (data:, blob:) keeps only its scheme.
[[nodiscard]] std::string url_for_log(std::string_view url);

}  // namespace lumra::downloads
