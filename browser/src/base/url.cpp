/*
 * Cuts hosts and origins out of addresses and typed text by plain string slicing, without a full
 * URL parser. The scheme is checked first, then the authority is isolated, its port split off and
 * the host lower-cased, with libidn2 converting non-ASCII names. host_from_input builds on
 * host_of_url and adds a length limit and a character check. The slicing helpers return views into
 * their argument, while the public functions return their own strings.
 */
#include "base/url.hpp"

#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/text.hpp"

namespace lumra::base {

namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::size_t kMaxInputHostBytes = 254;

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The authority of what follows the scheme: up to the first '/', '?' or
// '#', then what follows its last '@'.
std::string_view authority_host_part(std::string_view rest) {
  // Cutting here first keeps an '@' in the path or query from being taken for the end of the user
  // info.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return authority;
}

// A single ':' followed by digits only (possibly none) is a port.
std::string_view without_port(std::string_view host_part) {
  const auto colon = host_part.rfind(':');
  // The first and last colon differ when there are several, so "[::1]:8080" is kept whole, port
  // included.
  if (colon == std::string_view::npos || host_part.find(':') != colon) return host_part;
  const std::string_view port = host_part.substr(colon + 1);
  // An empty port passes this test too, so "example.com:" gives "example.com".
  if (!std::ranges::all_of(port, [](char c) { return is_ascii_digit(c); })) return host_part;
  return host_part.substr(0, colon);
}

std::string_view without_trailing_dots(std::string_view host) {
  while (host.ends_with('.')) host.remove_suffix(1);
  return host;
}

// The host lower-cased; non-ASCII hosts in their ASCII form when they are
// valid names (else as typed, so callers that refuse non-ASCII still can).
std::string lower_host(std::string_view host) {
  if (!is_ascii(host)) {
    if (auto ascii = host_to_ascii(host)) return *ascii;
  }
  return to_ascii_lower(host);
}

}  // namespace

std::optional<std::string> host_to_ascii(std::string_view host) {
  if (is_ascii(host)) return std::string(host);
  // The library takes a C string, and a view need not end in a null byte.
  const std::string input(host);
  char* output = nullptr;
  // Input is normalised to NFC first, and non-transitional processing keeps letters such as 'ß'
  // instead of mapping them to "ss".
  const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  // Takes ownership before the result is checked, so both returns below free the library's buffer;
  // a null pointer is left alone.
  std::unique_ptr<char, decltype(&std::free)> owned(output, &std::free);
  if (rc != IDN2_OK || output == nullptr) return std::nullopt;
  return to_ascii_lower(output);
}

std::optional<std::string> host_of_url(std::string_view url) {
  std::string_view rest = url;
  // The first "://" counts wherever it stands, so the text before it must be exactly one of the
  // three schemes.
  if (const auto sep = url.find(kSchemeSeparator); sep != std::string_view::npos) {
    const std::string scheme = to_ascii_lower(url.substr(0, sep));
    if (scheme != "http" && scheme != "https" && scheme != "file") return std::nullopt;
    rest = url.substr(sep + kSchemeSeparator.size());
  }
  const std::string_view host = without_port(authority_host_part(rest));
  if (host.empty()) return std::nullopt;
  return lower_host(without_trailing_dots(host));
}

std::optional<std::string> host_from_input(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return std::nullopt;
  auto host = host_of_url(trimmed);
  if (!host) host = host_of_url("https://" + std::string(trimmed));
  if (!host) return std::nullopt;
  std::string result(without_trailing_dots(*host));
  // A host of dots only arrives here as an empty text, not as none.
  if (result.empty() || result.size() >= kMaxInputHostBytes) return std::nullopt;
  result = to_ascii_lower(result);
  // This also refuses non-ASCII hosts that lower_host passed through because they had no valid
  // ASCII form.
  const bool allowed = std::ranges::all_of(
      result, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']'; });
  if (!allowed) return std::nullopt;
  return result;
}

std::optional<std::string> url_origin(std::string_view url) {
  const auto sep = url.find(kSchemeSeparator);
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string scheme = to_ascii_lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string_view authority = authority_host_part(url.substr(sep + kSchemeSeparator.size()));
  if (authority.empty()) return std::nullopt;
  const std::string_view host = without_port(authority);
  const std::string_view port = authority.substr(host.size());
  return scheme + "://" + lower_host(host) + to_ascii_lower(port);
}

}  // namespace lumra::base
