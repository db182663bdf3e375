#pragma once

// What a tab keeps of the address its page reports while loading. A page
// reached from the built-in results page (an http address) is an ordinary
// page again: its search mark goes, so the tab is saved with the session,
// and reloading it reloads the page instead of searching again.

#include <string>

#include "app/tabs/tab_record.hpp"

namespace lumra::app::session {

void note_page_address(tabs::Tab& tab, const std::string& url);

}  // namespace lumra::app::session
