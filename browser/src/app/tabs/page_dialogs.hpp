#pragma once

// The questions pages put to the user (alert, confirm, prompt, leave page,
// HTTP login). Each waits in its view (platform/view_extras/page_dialogs):
// the UI page draws the active tab's first one, a question of another tab
// waits there, and closing the tab or leaving the page ends it.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/tabs/tabs_host.hpp"
#include "platform/view_extras/page_dialogs.hpp"

namespace lumra::app::tabs {

struct ShownDialog {
  std::uint64_t tab = 0;
  platform::PageDialog dialog{};
  std::size_t waiting = 0;  // questions of the tab, this one included
};

// The question the UI page draws now: the first of the active tab's page,
// else of its right pane.
[[nodiscard]] std::optional<ShownDialog> shown_page_dialog(TabsState& state);

// The user's answer from the UI page. One for a question already gone (the
// page asked again meanwhile, the tab closed) answers nothing: a click meant
// for one question never answers the next.
void answer_page_dialog(Tabs& t, std::uint64_t tab_id, std::uint64_t serial, const platform::PageDialogAnswer& answer);

}  // namespace lumra::app::tabs
