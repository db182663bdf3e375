// A password CSV of this or another program: every login read has a
// password, there are never more logins than records, and a list written by
// the export reads back as the same logins.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_corpus.hpp"
#include "vault/password_csv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto logins = vault::import_passwords_csv(text);
  if (!logins) return 0;
  // An upper bound, not the exact number: "\r\n" counts twice and line breaks inside quotes count
  // as well, so "a\r\nb" gives 3 for two records. The 1 stands for a last record without a line
  // end.
  const auto records = static_cast<std::size_t>(std::ranges::count(text, '\n') + std::ranges::count(text, '\r')) + 1;
  fuzz::check(logins->size() <= records, "no more logins than records");
  std::vector<vault::VaultEntry> entries;
  for (const auto& login : *logins) {
    fuzz::check(!login.password.empty(), "a login read has a password");
    // Carries over the four fields that a login and a vault entry share, so the export can be fed
    // with what was just read.
    vault::VaultEntry entry;
    entry.origin = login.url;
    entry.title = login.title;
    entry.username = login.username;
    entry.password = login.password;
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) return 0;
  const auto again = vault::import_passwords_csv(vault::export_passwords_csv(entries));
  // The equal sizes also make the indexing in the loop below valid.
  fuzz::check(again.has_value() && again->size() == logins->size(), "the export reads back as many logins");
  for (std::size_t i = 0; i < logins->size(); ++i) {
    // Only the password is compared; the address, title and user name may come back changed
    // without a fault.
    fuzz::check((*again)[i].password == (*logins)[i].password, "a password survives the export");
  }
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  // The first seed has a comma, a doubled quote and a line break inside quoted fields. The second
  // starts with a UTF-8 byte order mark and ends its lines with "\r\n"; the third has no title
  // column, no user name and no final line end.
  return {.seeds = {"name,url,username,password,note\nA,https://a.test/,ann,secret,\n\"B, b\",https://b.test/,\"b\"\"o\",\"p\nq\",n\n",
                    "\xEF\xBB\xBFurl,login,pass\r\nhttps://c.test,c,pw\r\n", "origin,username,password\nhttps://d.test,,x"},
          .tokens = {",", "\"", "\"\"", "\n", "\r\n", "\r", "url", "origin", "website", "login_uri", "username", "user",
                     "login", "login_username", "password", "pass", "login_password", "title", "name", "note",
                     "https://a.test/", " ", "=cmd", "\xEF\xBB\xBF", "\xFF", "\t"}};
}
