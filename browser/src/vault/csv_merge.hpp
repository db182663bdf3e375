#pragma once

// Logins read from a CSV file meet the saved ones. Each row is matched
// through an index of the saved logins, so an import costs one pass over the
// rows and one over the vault, whatever their sizes.

#include <cstddef>
#include <vector>

#include "vault/password_csv.hpp"
#include "vault/vault_entry.hpp"

namespace lumra::vault {

// What a row may carry into the vault, in characters.
inline constexpr std::size_t kCsvTitleChars = 80;
inline constexpr std::size_t kCsvUsernameChars = 160;

struct CsvMergeCounts {
  std::size_t added = 0;
  std::size_t updated = 0;
  std::size_t skipped = 0;
};

enum class CsvMerge {
  // The vault panel: a row the vault holds already (same site ignoring ASCII
  // case, same user name and password) is skipped; any other becomes a new
  // login, also for a saved site and user name with another password.
  add_unknown,
  // The import panel: a row for a saved site and user name replaces that
  // login's password and title.
  update_same_login,
};

// Rows without a site that gives an origin, or without a password, are
// skipped. Titles (the row's address, or the origin for `update_same_login`,
// when blank) and user names are trimmed and cut to the caps above. Every
// row's password is wiped once used.
CsvMergeCounts merge_csv_logins(std::vector<VaultEntry>& entries, std::vector<CsvLogin>& rows, CsvMerge rule);

}  // namespace lumra::vault
