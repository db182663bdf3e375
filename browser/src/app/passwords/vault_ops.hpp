#pragma once

// The operations every vault command shares: opening the vault on demand,
// saving it, and the per-site counts kept while it is locked.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/secrets/secret_protector.hpp"
#include "vault/passwords_db.hpp"
#include "vault/vault_state.hpp"

namespace lumra::app {
struct App;
}

namespace lumra::app::passwords {

[[nodiscard]] std::filesystem::path vault_dir();

// The protection of a vault without a master password (one that refuses
// everything when the user's protection could not be set up).
[[nodiscard]] platform::secrets::SecretProtector& vault_protector(App& app);

// Keeps an opened vault in the App: known, no error, no user lock, fresh
// activity, counts rebuilt.
void keep_opened_vault(App& app, vault::VaultState state);

// True when the vault is open afterwards. An empty master password opens
// only a vault without one; a failure is left in vault_error. Never pushes.
[[nodiscard]] bool vault_require_master(App& app, std::string_view master_password);

// Writes a change of the open vault to its database: the rows it touched,
// or the whole list when an earlier save did not reach the disk.
[[nodiscard]] std::expected<void, std::string> vault_require_open(App& app, vault::VaultRows rows);

// Notes the login as filled now, in the list and in its row.
void note_vault_used(App& app, std::uint64_t id);

// Rebuilds the per-site counts from the open vault and reloads the never list.
void vault_db(App& app);

// vault_db after a change that only appended logins (from index
// `first_new` on) and changed others without moving them to another site:
// the counts grow by the new ones instead of being counted again.
void vault_db_after_appending(App& app, std::size_t first_new);

// Saved logins serving an origin; from the kept counts while locked.
[[nodiscard]] std::uint64_t vault_site_count(const App& app, std::string_view origin);

// Drops the open vault and the shown password.
void drop_vault(App& app);

// The password panel or the site menu was opened.
void on_vault_panel_opened(App& app);

}  // namespace lumra::app::passwords
