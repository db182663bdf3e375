/*
 * Turns typed text into either an address to load or a text to search for. normalize_address trims
 * the input and tries its rules in a fixed order, the first match winning: engine shortcut, known
 * scheme, white space (a search), local or numeric host, dotted name, and search as the last
 * resort. Prefixes are matched on a lowercased copy but results are cut from the original text, so
 * the case of paths and queries survives. Nothing here keeps state between calls.
 */
#include "search/address_input.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/text.hpp"

namespace lumra::search {
namespace {

struct Shortcut {
  std::string_view prefix;  // "!" + a letter + one space
  std::string_view address;  // the query goes right after it
};

constexpr std::array<Shortcut, 5> kShortcuts = {{
    {"!g ", "https://www.google.com/search?q="},
    {"!d ", "https://duckduckgo.com/?q="},
    {"!y ", "https://yandex.ru/search/?text="},
    {"!b ", "https://www.bing.com/search?q="},
    {"!w ", "https://ru.wikipedia.org/w/index.php?search="},
}};

// Loaded as typed.
constexpr std::array<std::string_view, 7> kKeptSchemes = {"http://", "https://", "file://", "about:",
                                                          "data:",   "view-source:", "lumra://"};

// Earlier names of the internal scheme and what replaces them, in order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kOldSchemes = {{
    {"tannerwolde://", "lumra://"},
    {"fenik://", "lumra://"},
    {"fenik:", "lumra:"},
}};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True for empty text, so callers test for emptiness or length themselves.
bool all_of(std::string_view text, bool (*pred)(char)) {
  for (char c : text)
    if (!pred(c)) return false;
  return true;
}

bool has_white_space(std::string_view text) {
  // Any Unicode white space anywhere; split_white_space yields one piece
  // exactly when there is none inside (the text is trimmed already).
  return base::split_white_space(text).size() != 1;
}

bool is_ipv4(std::string_view host) {
  int parts = 0;
  while (true) {
    const auto dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || !all_of(part, is_ascii_digit)) return false;
    int value = 0;
    // At most three digits get here, so value stays below 1000 and cannot overflow; "256" then
    // fails the range check.
    for (char c : part) value = value * 10 + (c - '0');
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// Rule of local and numeric hosts: localhost, ::1, IPv4, or a bracketed host.
bool is_local_or_numeric(std::string_view host_port) {
  std::string_view host = host_port;
  const auto colon = host_port.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view before = host_port.substr(0, colon);
    const std::string_view after = host_port.substr(colon + 1);
    // Drops a port only when no other colon precedes it: "localhost:3000" becomes "localhost",
    // while a bare "::1" stays whole.
    if (before.find(':') == std::string_view::npos && !after.empty() && all_of(after, is_ascii_digit)) host = before;
  }
  // Noted before the brackets are stripped, because any bracketed host counts, such as
  // "[fe80::1]".
  const bool bracketed = host.starts_with('[') && host.ends_with(']');
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  return host == "localhost" || host == "::1" || is_ipv4(host) || bracketed;
}

bool is_dotted_name(std::string_view host_port) {
  const auto dot = host_port.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view last = host_port.substr(dot + 1);
  // Asking for two or more letters after the last dot makes "3.14" a search, while "example.com"
  // passes.
  return last.size() >= 2 && all_of(last, is_ascii_letter);
}

std::optional<std::string> shortcut_address(std::string_view trimmed, std::string_view lower) {
  for (const Shortcut& s : kShortcuts) {
    if (!lower.starts_with(s.prefix)) continue;
    // The prefix length fits the original too, as ASCII lowercasing keeps the length; "!G Red Cat"
    // ends in "Red+Cat".
    const std::string_view rest = base::trim(trimmed.substr(s.prefix.size()));
    if (!rest.empty()) return std::string(s.address) + encode_query_component(rest);
  }
  return std::nullopt;
}

std::optional<std::string> scheme_address(std::string_view trimmed, std::string_view lower) {
  for (std::string_view scheme : kKeptSchemes)
    if (lower.starts_with(scheme)) return std::string(trimmed);
  for (const auto& [old_prefix, new_prefix] : kOldSchemes)
    if (lower.starts_with(old_prefix)) return std::string(new_prefix) + std::string(trimmed.substr(old_prefix.size()));
  return std::nullopt;
}

}  // namespace

AddressTarget normalize_address(std::string_view homepage, std::string_view input) {
  const std::string_view trimmed = base::trim(input);
  if (trimmed.empty()) return AddressTarget::url(std::string(homepage));
  const std::string lower = base::to_ascii_lower(trimmed);
  // Each table prefix has at least three characters, so shorter input cannot match.
  if (trimmed.size() > 2) {
    if (auto address = shortcut_address(trimmed, lower)) return AddressTarget::url(std::move(*address));
    if (auto address = scheme_address(trimmed, lower)) return AddressTarget::url(std::move(*address));
  }
  if (has_white_space(trimmed)) return AddressTarget::search(std::string(trimmed));
  const std::string_view host_port = trimmed.substr(0, trimmed.find('/'));
  if (is_local_or_numeric(host_port)) return AddressTarget::url("http://" + std::string(trimmed));
  if (is_dotted_name(host_port)) return AddressTarget::url("https://" + std::string(trimmed));
  return AddressTarget::search(std::string(trimmed));
}

std::string encode_query_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 could shift to a
    // negative index into kHex. With it the byte becomes "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else if (c == ' ') {
      // Since "+" stands for a space, a typed plus goes out as %2B: "c++ a" gives "c%2B%2B+a".
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

// The query is not checked for shortcuts or addresses; an empty one leaves nothing after "?q=".
std::string pane_search_address(std::string_view query) {
  return "https://duckduckgo.com/?q=" + encode_query_component(query);
}

}  // namespace lumra::search
