#include "vault/password_csv.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/text.hpp"

namespace lumra::vault {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

using Record = std::vector<std::string>;

std::string_view strip_boms(std::string_view text) {
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

std::vector<Record> split_records(std::string_view text) {
  std::vector<Record> records;
  Record record;
  std::string field;
  bool quoted = false;
  const auto end_field = [&] {
    record.push_back(std::move(field));
    field.clear();
  };
  const auto end_record = [&] {
    end_field();
    records.push_back(std::move(record));
    record.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
        continue;
      }
      if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
        continue;
      }
      quoted = false;  // the next character is read outside quotes
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      end_field();
    } else if (c == '\n') {
      end_record();
    } else if (c == '\r') {
      end_record();
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      field += c;
    }
  }
  if (!field.empty() || !record.empty()) end_record();
  return records;
}

bool blank(const Record& record) {
  return std::ranges::all_of(record, [](const std::string& f) { return base::trim(f).empty(); });
}

std::string header_name(std::string_view cell) {
  std::string name(strip_boms(base::trim(cell)));
  std::ranges::transform(name, name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return name;
}

template <std::size_t N>
std::optional<std::size_t> find_column(const std::vector<std::string>& header,
                                       const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (std::ranges::find(names, header[i]) != names.end()) return i;
  }
  return std::nullopt;
}

// A cell a spreadsheet would run as a formula starts with one of these.
bool formula_start(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// Whether the text, past any leading apostrophes, starts like a formula.
bool formula_after_quotes(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\'');
  return first != std::string_view::npos && formula_start(text[first]);
}

// Our export names this extra (empty) column in its header when it guarded
// a cell. Other programs read past an unknown column; other browsers'
// files never carry it, so their cells are read exactly as written: a
// password "'=..." of theirs is a real one.
constexpr std::string_view kGuardColumn = "lumra_formula_guard";

// The export puts one apostrophe before a text that starts like a formula
// (after any apostrophes of its own), so spreadsheets show it as text; this
// takes it off again in a file of ours. Exactly the cells the export changed
// are changed back.
std::string unguarded(std::string_view text, bool ours) {
  if (ours && text.starts_with('\'') && formula_after_quotes(text)) text.remove_prefix(1);
  return std::string(text);
}

std::string cell(const Record& record, std::optional<std::size_t> column, bool ours) {
  if (!column || *column >= record.size()) return {};
  return std::string(base::trim(unguarded(base::trim(record[*column]), ours)));
}

}  // namespace

std::string csv_quote_field(std::string_view field) {
  const std::string guarded = formula_after_quotes(field) ? "'" + std::string(field) : std::string(field);
  if (guarded.find_first_of(",\"\r\n") == std::string::npos) return guarded;
  std::string out = "\"";
  for (const char c : guarded) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string export_passwords_csv(const std::vector<VaultEntry>& entries) {
  std::string rows;
  bool guarded = false;
  for (const auto& e : entries) {
    for (const std::string* f : {&e.title, &e.origin, &e.username, &e.password, &e.note})
      guarded = guarded || formula_after_quotes(*f);
    rows += csv_quote_field(e.title) + "," + csv_quote_field(e.origin) + "," + csv_quote_field(e.username) + "," +
            csv_quote_field(e.password) + "," + csv_quote_field(e.note) + "\n";
  }
  std::string header = "name,url,username,password,note";
  if (guarded) header += "," + std::string(kGuardColumn);
  return header + "\n" + rows;
}

std::expected<std::vector<CsvLogin>, std::string> import_passwords_csv(std::string_view text) {
  auto records = split_records(strip_boms(text));
  std::erase_if(records, blank);
  if (records.size() < 2) return std::unexpected("CSV пустой или без строк с паролями");
  std::vector<std::string> header;
  for (const auto& c : records.front()) header.push_back(header_name(c));
  const auto url = find_column(header, std::array<std::string_view, 4>{"url", "origin", "website", "login_uri"});
  if (!url) return std::unexpected("в CSV нет колонки url");
  const auto user = find_column(header, std::array<std::string_view, 4>{"username", "user", "login", "login_username"});
  if (!user) return std::unexpected("в CSV нет колонки username");
  const auto pass = find_column(header, std::array<std::string_view, 3>{"password", "pass", "login_password"});
  if (!pass) return std::unexpected("в CSV нет колонки password");
  const auto title = find_column(header, std::array<std::string_view, 2>{"title", "name"});
  const bool ours = std::ranges::find(header, kGuardColumn) != header.end();

  std::vector<CsvLogin> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const Record& record = records[r];
    if (*pass >= record.size() || record[*pass].empty()) continue;
    CsvLogin row{.url = cell(record, url, ours), .title = cell(record, title, ours),
                 .username = cell(record, user, ours), .password = unguarded(record[*pass], ours)};
    if (row.url.empty()) continue;
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return std::unexpected("в CSV не найдено ни одного пароля");
  return rows;
}

}  // namespace lumra::vault
