#pragma once

// Run-time switches of an open page. Each script world keeps its own copy of
// the page script's globals, so every switch goes where its readers are.

#include "platform/web_view.hpp"

namespace lumra::adblock {

// Protection (in-page blocking in the page world, cosmetic filters in the
// isolated world) and mouse gestures; fire and forget.
void push_page_switches(platform::WebView& view, bool protection, bool gestures);

// Whether a browser panel or menu covers the page: the isolated world's
// click swallowing reads it.
void push_page_overlay(platform::WebView& view, bool covered);

}  // namespace lumra::adblock
