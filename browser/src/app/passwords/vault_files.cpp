#include "app/passwords/vault_files.hpp"

#include <filesystem>
#include <system_error>

#include "storage/profile_paths.hpp"
#include "vault/never_list.hpp"

namespace lumra::app::passwords {

bool vault_exists() {
  const auto dir = storage::current_profile_dir();
  std::error_code ec;
  for (const char* name : {"passwords.db", "passwords.key", "passwords.master", "vault.json"}) {
    if (std::filesystem::exists(dir / name, ec)) return true;
  }
  return false;
}

std::vector<std::string> load_never_sites() { return vault::load_never_sites(storage::current_profile_dir()); }

}  // namespace lumra::app::passwords
