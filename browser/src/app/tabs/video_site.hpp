#pragma once

// Which tabs show the video site, whose ad filtering is baked into a web
// view's page script.

#include <string_view>

namespace lumra::app::tabs {

// A host of the video site: its main domain or a subdomain of it, or a
// subdomain of its no-cookie domain (the bare no-cookie domain is not).
[[nodiscard]] bool is_video_site_host(std::string_view host);

}  // namespace lumra::app::tabs
