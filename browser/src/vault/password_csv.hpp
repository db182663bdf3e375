#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vault/vault_entry.hpp"

namespace lumra::vault {

// One login read from a CSV file. url, title and username are trimmed; the
// password stands as in the file and is never empty.
struct CsvLogin {
  std::string url;
  std::string title;
  std::string username;
  std::string password;
};

// A field as the export writes it: a text that starts like a spreadsheet
// formula ("=", "+", "-", "@", tab or CR, after any apostrophes) gets one
// apostrophe before it, which the import takes off again in a file of ours
// (see export_passwords_csv); then quoted (with inner quotes doubled) only
// when it holds a comma, a double quote, a CR or an LF.
[[nodiscard]] std::string csv_quote_field(std::string_view field);

// The export file: the header "name,url,username,password,note", then one
// LF-ended line per entry in list order. When a cell was guarded against
// spreadsheet formulas, the header ends in one more column,
// "lumra_formula_guard", which tells the import to take the guards off.
[[nodiscard]] std::string export_passwords_csv(const std::vector<VaultEntry>& entries);

// Reads a password export of this or another browser: the columns are found
// by their header names (url/origin/website/login_uri, username/user/login/
// login_username, password/pass/login_password, title/name). The error text
// says what is missing.
[[nodiscard]] std::expected<std::vector<CsvLogin>, std::string> import_passwords_csv(std::string_view text);

}  // namespace lumra::vault
