/*
 * Decides from the text of an address alone whether it belongs to a music service. The address is
 * lower-cased and split into authority and path, the authority is reduced to a bare host, and the
 * host is matched against fixed lists. Sites that offer more than music are tested first and need
 * a matching path as well.
 */
#include "app/tabs/music_sites.hpp"

#include <algorithm>
#include <string>

#include "base/text.hpp"

namespace lumra::app::tabs {
namespace {

constexpr std::string_view kMusicSites[] = {
    "spotify.com",     "spoti.fi",         "soundcloud.com",   "deezer.com",      "deezer.page.link",
    "music.apple.com", "tidal.com",        "music.amazon.com", "bandcamp.com",    "pandora.com",
    "zvuk.com",        "music.yandex.ru",  "music.yandex.com", "music.yandex.by", "music.yandex.kz",
    "music.yandex.ua", "music.youtube.com", "radio.garden",
};
constexpr std::string_view kSocialNetwork = "vk.com";
constexpr std::string_view kPortalDomains[] = {"yandex.ru", "yandex.com"};

// The dot check keeps the match on a label boundary: "open.spotify.com" is below "spotify.com",
// "notspotify.com" is not.
bool at_or_below(std::string_view host, std::string_view domain) {
  return host == domain ||
         (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_music_site(std::string_view address) {
  const std::string lower = base::to_ascii_lower(base::trim(address));
  if (lower.empty() || !(lower.starts_with("http://") || lower.starts_with("https://"))) return false;
  std::string_view rest(lower);
  rest.remove_prefix(rest.find("://") + 3);
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  const std::size_t colon = authority.find(':');
  // Only a single colon followed by digits is a port, so a bracketed IPv6 host stays whole. An
  // empty port passes too: "tidal.com:" becomes "tidal.com". This precedes the dot trimming,
  // because in "tidal.com.:443" the dot is last only once the port is gone.
  if (colon != std::string_view::npos && authority.find(':', colon + 1) == std::string_view::npos &&
      all_digits(authority.substr(colon + 1)))
    authority = authority.substr(0, colon);
  while (!authority.empty() && authority.back() == '.') authority.remove_suffix(1);
  if (authority.starts_with("www.")) authority.remove_prefix(4);
  const std::string_view host = authority;
  if (at_or_below(host, kSocialNetwork)) return path.starts_with("/audio") || path.starts_with("/music");
  // An exact match, unlike the others: "music.yandex.ru" goes on to the list below, where any path
  // counts.
  if (std::find(std::begin(kPortalDomains), std::end(kPortalDomains), host) != std::end(kPortalDomains))
    return path.starts_with("/music");
  return std::any_of(std::begin(kMusicSites), std::end(kMusicSites),
                     [&](std::string_view site) { return at_or_below(host, site); });
}

}  // namespace lumra::app::tabs
