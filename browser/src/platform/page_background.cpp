#include "platform/web_view.hpp"

namespace lumra::platform {

Rgba page_background(const std::string& committed_url, Rgba look) {
  // Nothing painted yet: keep the look so a dark window does not flash white.
  if (committed_url.empty()) return look;
  // The browser's own pages and blank documents are drawn in the look.
  if (committed_url.starts_with("lumra:") || committed_url.starts_with("about:")) return look;
  // A web page that sets no background of its own expects white.
  return {255, 255, 255, 255};
}

}  // namespace lumra::platform
