#include "storage/normalize_inputs.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "base/text.hpp"

namespace lumra::storage {

bool has_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && base::is_unicode_white_space(static_cast<char32_t>(c))) return true;
  }
  return false;
}

std::optional<std::string> host_of_url(std::string_view url) {
  std::string_view rest = url;
  if (std::size_t sep = url.find("://"); sep != std::string_view::npos) {
    const std::string scheme = base::to_ascii_lower(url.substr(0, sep));
    if (scheme != "http" && scheme != "https" && scheme != "file") return std::nullopt;
    rest = url.substr(sep + 3);
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority;
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) host = authority.substr(at + 1);
  if (std::size_t colon = host.rfind(':');
      colon != std::string_view::npos && host.find(':') == colon &&
      std::all_of(host.begin() + static_cast<std::ptrdiff_t>(colon) + 1, host.end(), base::is_ascii_digit)) {
    host = host.substr(0, colon);
  }
  if (host.empty()) return std::nullopt;
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return base::to_ascii_lower(host);
}

std::optional<std::string> host_from_input(std::string_view text) {
  const std::string_view trimmed = base::trim(text);
  if (trimmed.empty()) return std::nullopt;
  auto host = host_of_url(trimmed);
  if (!host) host = host_of_url("https://" + std::string(trimmed));
  if (!host) return std::nullopt;
  while (!host->empty() && host->back() == '.') host->pop_back();
  if (host->empty() || host->size() >= 254) return std::nullopt;
  const bool plain = std::all_of(host->begin(), host->end(), [](char c) {
    return base::is_ascii_alnum(c) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
  });
  if (!plain) return std::nullopt;
  return base::to_ascii_lower(*host);
}

std::string normalize_lang_code(std::string_view text) {
  const std::string_view trimmed = base::trim(text);
  const bool ok = trimmed.size() >= 2 && trimmed.size() <= 12 &&
                  std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return base::is_ascii_alpha(c) || c == '-'; });
  return ok ? std::string(trimmed) : std::string("ru");
}

std::string normalize_url(std::string_view text) {
  static constexpr std::string_view kNewTab = "lumra://newtab";
  const std::string_view trimmed = base::trim(text);
  if (trimmed.empty()) return std::string(kNewTab);
  for (std::string_view prefix : {"lumra://", "http://", "https://", "file://"}) {
    if (trimmed.starts_with(prefix)) return std::string(trimmed);
  }
  if (has_white_space(trimmed)) return std::string(kNewTab);
  if (trimmed.find('.') != std::string_view::npos) return "https://" + std::string(trimmed);
  return std::string(kNewTab);
}

}  // namespace lumra::storage
