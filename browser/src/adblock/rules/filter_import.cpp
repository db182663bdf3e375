/*
 * Brings outside filter lists into the rules in force. A list's text comes from fetch_filter_list
 * or read_filter_file, both of which check size and encoding, and then goes to import_filter_list.
 * That function merges the text into a copy of the current rules, stamps and hashes the copy,
 * saves it and swaps it in. Until the swap, the shared rules cell is only read, so an early return
 * leaves the old rules working.
 */
#include "adblock/rules/filter_import.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <unordered_set>

#include "adblock/rules/rules_cell.hpp"
#include "adblock/rules/rules_file.hpp"
#include "adblock/rules/rules_update.hpp"
#include "base/http_client.hpp"
#include "base/bounded_file.hpp"
#include "base/text.hpp"

namespace lumra::adblock {
namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Expects lower-case input, as upper-case letters are refused. "t.co" is just long enough at four
// characters; a name without a dot, such as "localhost", is refused, so a rule cannot cover a
// whole top-level domain like "com".
bool host_acceptable(std::string_view h) {
  if (h.size() < 4 || h.size() > 253 || h.find('.') == std::string_view::npos) return false;
  if (h.front() == '.' || h.back() == '.' || h.find("..") != std::string_view::npos) return false;
  std::size_t start = 0;
  // The last label ends at h.size(), which moves `start` one past it and ends the loop.
  while (start <= h.size()) {
    std::size_t dot = h.find('.', start);
    if (dot == std::string_view::npos) dot = h.size();
    const std::string_view label = h.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!((c >= 'a' && c <= 'z') || ascii_digit(c) || c == '-')) return false;
    }
    start = dot + 1;
  }
  return true;
}

}  // namespace

// The first character must open an id, class, attribute or type selector, so "*" alone, which
// would hide the whole page, is refused.
bool acceptable_selector(std::string_view s) {
  if (s.empty() || s.size() > 200) return false;
  const char first = s.front();
  if (!(first == '#' || first == '.' || first == '[' || ascii_letter(first))) return false;
  // Braces, semicolons, backslashes, "<", "/" and "@" are left out, so a selector cannot close its
  // style rule and begin another. Non-ASCII bytes fail as well.
  static constexpr std::string_view kExtra = " \"#$'()*+,-.:=>[]^_|~";
  return std::ranges::all_of(s, [](char c) {
    return ascii_letter(c) || ascii_digit(c) || kExtra.find(c) != std::string_view::npos;
  });
}

std::string filter_line_host(std::string_view line) {
  if (line.size() < 2 || !line.starts_with("||")) return {};
  std::string_view part = line.substr(2);
  // Cuts at the first character that ends a host: "||*.Ads.example.com^$all" gives
  // "ads.example.com". A "*" left inside the name fails the host check.
  part = part.substr(0, part.find_first_of("^/:$?|"));
  part = base::trim(part);
  while (part.starts_with("*.")) part.remove_prefix(2);
  while (part.ends_with('.')) part.remove_suffix(1);
  std::string host = base::to_ascii_lower(part);
  return host_acceptable(host) ? host : std::string();
}

// Looks only at what follows the host; whether the host itself is usable is for filter_line_host
// to say, so the merge needs both answers.
bool names_whole_host(std::string_view line) {
  if (!line.starts_with("||")) return false;
  std::string_view rest = line.substr(2);
  // Uses the same end characters as filter_line_host, and the two sets must stay equal. With none
  // found, the position is npos and min() makes the rest empty.
  rest.remove_prefix(std::min(rest.size(), rest.find_first_of("^/:$?|")));
  if (rest.starts_with('^')) rest.remove_prefix(1);
  if (rest == "|") rest = {};
  if (rest.empty()) return true;
  if (!rest.starts_with('$')) return false;  // a path, a port, a wildcard
  rest.remove_prefix(1);
  // Every option must be a harmless one: "$important,all" passes, "$important,third-party" does
  // not. An empty option, as after a bare "$", also fails.
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view option = base::trim(rest.substr(0, comma));
    if (option != "important" && option != "all") return false;
    if (comma == std::string_view::npos) return true;
    rest.remove_prefix(comma + 1);
  }
}

// Sets drop duplicates within the list and against the base, so the counts cover new entries only.
FilterMerge merge_filter_list(const Rules& base, std::string_view text) {
  FilterMerge out{base, 0, 0, 0};
  std::unordered_set<std::string> hosts;
  hosts.reserve(base.blocked_hosts.size() + 1024);
  for (const auto& h : base.blocked_hosts) {
    std::string key = base::to_ascii_lower(base::trim(h));
    if (!key.empty()) hosts.insert(std::move(key));
  }
  std::unordered_set<std::string> selectors(base.cosmetic.begin(), base.cosmetic.end());

  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string_view t = base::trim(raw);
    if (t.empty() || t.starts_with('!') || t.starts_with('[')) continue;
    // Exceptions and extended selectors have no counterpart in Rules, so they are skipped, not
    // turned into blocks.
    if (t.starts_with("@@") || t.starts_with("#@#") || t.starts_with("#?#")) continue;
    if (const std::size_t mark = t.find("##"); mark != std::string_view::npos) {
      if (mark != 0) continue;  // limited to certain domains
      const std::string_view s = base::trim(t.substr(2));
      // The cap is tested before inserting. With 299 selectors one more fits; at 300 nothing is
      // added or counted, though later lines are still read.
      if (acceptable_selector(s) && selectors.size() < kMergedSelectorsCap && selectors.emplace(s).second)
        ++out.selectors_added;
      continue;
    }
    std::string host = filter_line_host(t);
    if (host.empty()) continue;
    if (!names_whole_host(t)) {
      // Counted even when the host is already blocked, since the number tells how many rules were
      // left out.
      ++out.narrow_host_rules;
      continue;
    }
    if (hosts.size() < kMergedHostsCap && hosts.insert(std::move(host)).second) ++out.hosts_added;
  }
  // A hash set has no fixed order. Sorting makes equal sets give equal vectors, and so the same
  // text to hash and save.
  out.rules.blocked_hosts.assign(hosts.begin(), hosts.end());
  std::ranges::sort(out.rules.blocked_hosts);
  out.rules.cosmetic.assign(selectors.begin(), selectors.end());
  std::ranges::sort(out.rules.cosmetic);
  return out;
}

namespace {

std::string left_out_note(std::size_t narrow) {
  if (narrow == 0) return {};
  return "пропущено правил с путём или условиями: " + std::to_string(narrow);
}

}  // namespace

std::string filter_import_summary(const FilterImport& import) {
  const std::string note = left_out_note(import.narrow_host_rules);
  return import.rules.version + (note.empty() ? "" : "; " + note);
}

std::expected<FilterImport, std::string> import_filter_list(std::string_view text,
                                                            const std::filesystem::path& rules_file,
                                                            std::uint64_t now_unix) {
  FilterMerge merged = merge_filter_list(current_rules(), text);
  // Without anything new the import is an error, and the saved file, version and time stay
  // untouched.
  if (merged.hosts_added == 0 && merged.selectors_added == 0) {
    std::string text = "В списке нет новых поддерживаемых правил EasyList/uBlock.";
    if (merged.narrow_host_rules > 0)
      text += " Пропущено правил с путём или условиями: " + std::to_string(merged.narrow_host_rules) + ".";
    return std::unexpected(std::move(text));
  }
  Rules& r = merged.rules;
  r.version = "uBO/EasyList: +" + std::to_string(merged.hosts_added) + " доменов, +" +
              std::to_string(merged.selectors_added) + " селекторов";
  r.updated = now_unix;
  // Comes after the version and time are set, because both are part of the hashed text; changing
  // them later would make the stored hash wrong.
  r.sha256 = rules_hash(r);
  // Saving comes before the swap, so a failed write cannot leave rules in force that are missing
  // from the file.
  if (auto saved = save_rules(r, rules_file); !saved) return std::unexpected("Не смог сохранить фильтры: " + saved.error());
  (void)current_rules_cell().replace(r);
  return FilterImport{std::move(r), merged.narrow_host_rules};
}

std::expected<std::string, std::string> fetch_filter_list(std::string_view url) {
  // Checked before any request is built, so a refused address causes no traffic.
  if (auto refused = refuse_unsafe_source(url)) return std::unexpected(*refused);
  base::HttpRequest request;
  request.url = std::string(base::trim(url));
  request.user_agent = std::string(kAdblockUserAgent);
  request.timeout = std::chrono::seconds(20);
  request.max_body_bytes = kFilterListMaxBytes;
  auto answer = base::http_fetch(request);
  if (!answer) {
    if (answer.error().kind == base::HttpErrorKind::too_large) return std::unexpected("Список фильтров больше 12 МБ.");
    return std::unexpected("Нет связи с сервером фильтров: " + answer.error().reason);
  }
  // An error page may be valid UTF-8 too, so the status has to be checked before the body is taken
  // as a list.
  if (answer->status >= 400) return std::unexpected("Сервер фильтров ответил кодом " + std::to_string(answer->status));
  if (!base::is_valid_utf8(answer->body)) return std::unexpected("Не смог прочитать список фильтров: текст не в UTF-8");
  return std::move(answer->body);
}

std::expected<std::string, std::string> read_filter_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected("Не смог открыть файл фильтров: " + ec.message());
  if (size > kFilterListMaxBytes) return std::unexpected("Файл фильтров больше 12 МБ.");
  // The size check above avoids reading a large file; the limit is given again because the file
  // may grow in between.
  auto text = base::read_bounded_file(path, kFilterListMaxBytes);
  if (!text) {
    if (text.error().kind == base::FileReadFailure::Kind::too_large) return std::unexpected("Файл фильтров больше 12 МБ.");
    return std::unexpected("Не смог прочитать файл фильтров: " + text.error().message);
  }
  if (!base::is_valid_utf8(*text)) return std::unexpected("Не смог прочитать файл фильтров: текст не в UTF-8");
  return std::move(*text);
}

}  // namespace lumra::adblock
