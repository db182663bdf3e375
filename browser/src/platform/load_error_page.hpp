#pragma once

#include <string>
#include <string_view>

namespace lumra::platform {

// Why a page's main document could not be loaded, as far as the user can
// act on it.
enum class LoadFailure { no_such_host, refused, timed_out, unreachable, certificate, other };

// The page shown in place of one that failed to load: our own words, never
// the engine's (its texts are English), with the address the user asked for.
[[nodiscard]] std::string load_error_page(LoadFailure why, std::string_view url);

}  // namespace lumra::platform
