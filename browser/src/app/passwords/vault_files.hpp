#pragma once

// What the rest of the App asks of the password vault's files in the
// running profile.

#include <memory>
#include <string>
#include <vector>

#include "platform/secrets/secret_protector.hpp"

namespace lumra::app::passwords {
// This user's secret protection for a vault without a master password; none
// when the user has no settings folder.
[[nodiscard]] std::shared_ptr<platform::secrets::SecretProtector> user_secret_protector();
[[nodiscard]] bool vault_exists();
[[nodiscard]] std::vector<std::string> load_never_sites();
}  // namespace lumra::app::passwords
