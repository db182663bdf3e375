#include "app/tabs/page_dialogs.hpp"

#include "app/tabs/tab_list.hpp"

namespace lumra::app::tabs {
namespace {

// The tab's page first, then its right pane.
template <class F>
void each_view(Tab& tab, F f) {
  if (tab.webview) f(*tab.webview);
  if (tab.right_pane && tab.right_pane->webview) f(*tab.right_pane->webview);
}

}  // namespace

std::optional<ShownDialog> shown_page_dialog(TabsState& state) {
  Tab* tab = active_tab(state);
  if (tab == nullptr) return std::nullopt;
  std::optional<ShownDialog> shown;
  std::size_t waiting = 0;
  each_view(*tab, [&](platform::WebView& view) {
    auto pending = platform::page_dialogs().pending(view);
    waiting += pending.size();
    if (!shown && !pending.empty()) shown = ShownDialog{tab->id, pending.front(), 0};
  });
  if (shown) shown->waiting = waiting;
  return shown;
}

void answer_page_dialog(Tabs& t, std::uint64_t tab_id, std::uint64_t serial, const platform::PageDialogAnswer& answer) {
  // Serials are unique in the program: only the view that asked knows it.
  if (Tab* tab = find_tab(t.state, tab_id))
    each_view(*tab, [&](platform::WebView& view) { platform::page_dialogs().answer(view, serial, answer); });
  t.host.push();
}

}  // namespace lumra::app::tabs
