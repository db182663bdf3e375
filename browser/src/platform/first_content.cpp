/*
 * Picks a new view's first content: a url wins over html, and with neither it is "about:blank".
 */
#include "platform/web_view_host.hpp"

namespace lumra::platform {

FirstContent first_content(const WebViewOptions& options) {
  if (!options.url.empty()) return {FirstContent::Kind::url, options.url, {}};
  if (!options.html.empty()) return {FirstContent::Kind::html, options.html, options.html_base_url};
  return {FirstContent::Kind::url, "about:blank", {}};
}

}  // namespace lumra::platform
