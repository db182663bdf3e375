#pragma once

#include <string_view>

namespace lumra::platform {

// An address of our own pages ("lumra:"): their documents are trusted
// senders of page messages.
[[nodiscard]] bool is_internal_page(std::string_view url);

// Whether a navigation a page started itself (a link, a script, a frame, a
// server's redirect) may load `target` in a view whose main document is
// `committed`. Only the browser and our own pages open our pages: a web
// page neither navigates to one nor frames one.
[[nodiscard]] bool page_may_open_address(std::string_view target, std::string_view committed, bool redirect);

}  // namespace lumra::platform
