#pragma once

// What the rest of the App asks of the password vault's files in the
// running profile.

#include <string>
#include <vector>

namespace lumra::app::passwords {
[[nodiscard]] bool vault_exists();
[[nodiscard]] std::vector<std::string> load_never_sites();
}  // namespace lumra::app::passwords
