/*
 * Reduces an address to its loggable parts by slicing views and joining the remains; text without
 * ':' gives an empty string.
 */
#include "downloads/url_for_log.hpp"

namespace lumra::downloads {

std::string url_for_log(std::string_view url) {
  const auto scheme_end = url.find(':');
  if (scheme_end == std::string_view::npos) return {};
  const std::string_view scheme = url.substr(0, scheme_end + 1);
  if (url.substr(scheme_end + 1, 2) != "//") return std::string(scheme);
  std::string_view rest = url.substr(scheme_end + 3);
  // Cut first, so a '/' or '@' in the query cannot shift the later cuts.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  const std::string_view path = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  // Searches the authority only: "u:p@host/a@b" becomes "host/a@b".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::string(scheme) + "//" + std::string(authority) + std::string(path);
}

}  // namespace lumra::downloads
