/*
 * Matches hosts by exact text at a dot boundary, so upper case or a trailing dot makes the answer
 * false.
 */
#include "app/tabs/video_site.hpp"

namespace lumra::app::tabs {

bool is_video_site_host(std::string_view host) {
  const auto below = [host](std::string_view domain) {
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
  };
  return host == "youtube.com" || below("youtube.com") || below("youtube-nocookie.com");
}

}  // namespace lumra::app::tabs
