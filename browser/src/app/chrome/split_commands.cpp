/*
 * Runs the split rows against the tabs module, addressing a pane by an optional tab id. Without an
 * id, splitClose falls back to the active tab, while splitSwap only refreshes.
 */
#include "app/chrome/dispatch.hpp"
#include "app/tabs/activate.hpp"
#include "app/tabs/split_view.hpp"
#include "app/tabs/tab_list.hpp"

namespace lumra::app::chrome {

void run_split_command(ChromeContext& ctx, const ChromeCommand& c) {
  tabs::Tabs& t = ctx.tabs;
  const std::optional<std::uint64_t> id = c.count("id");
  if (c.name == "splitOpen") {
    // The tab's menu splits that tab: it becomes the active one first.
    if (id) {
      // An unknown id leaves the active tab as it is, and the split still opens there.
      const auto index = tabs::index_of(t.state, *id);
      if (index && *index != t.state.active) tabs::activate_tab(t, *index);
    }
    tabs::open_split_view(t, c.text("url"), c.text("title"));
  } else if (c.name == "splitSwap") {
    id ? tabs::flip_split(t, *id) : tabs::refresh_after_tab_change(t);
  } else if (c.name == "splitClose") {
    const tabs::Tab* active = tabs::active_tab(t.state);
    if (id || active) tabs::close_split(t, id ? *id : active->id);
  } else if (c.name == "splitRatio") {
    tabs::set_split_ratio(t, *c.real("value"), c.flag("commit").value_or(false));
  }
}

}  // namespace lumra::app::chrome
