/*
 * Answers questions about the vault from the current profile's folder and builds the user's secret
 * protector over the wrapping key folder. Nothing is cached here, so each call looks its folder up
 * again.
 */
#include "app/passwords/vault_files.hpp"

#include <filesystem>
#include <system_error>

#include "base/log.hpp"
#include "platform/secrets/user_secret_protector.hpp"
#include "platform/secrets/wrapping_key_file.hpp"
#include "storage/profile_paths.hpp"
#include "vault/never_list.hpp"

namespace lumra::app::passwords {

bool vault_exists() {
  const auto dir = storage::current_profile_dir();
  std::error_code ec;
  for (const char* name : {"passwords.db", "passwords.key", "passwords.master", "vault.json"}) {
    // One of the four files is enough. With the error code passed in, a path that cannot be
    // examined counts as absent instead of throwing.
    if (std::filesystem::exists(dir / name, ec)) return true;
  }
  return false;
}

std::shared_ptr<platform::secrets::SecretProtector> user_secret_protector() {
  auto dir = platform::secrets::default_wrapping_key_dir();
  if (!dir) {
    log_warn("нет папки ключа секретов для паролей: " + dir.error());
    return nullptr;
  }
  return std::make_shared<platform::secrets::UserSecretProtector>(
      platform::secrets::UserSecretOptions{.key_dir = *dir, .use_keyring = true});
}

std::vector<std::string> load_never_sites() { return vault::load_never_sites(storage::current_profile_dir()); }

}  // namespace lumra::app::passwords
