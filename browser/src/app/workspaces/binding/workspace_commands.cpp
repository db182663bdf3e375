/*
 * Turns one UI command into one workspace operation: the owner is checked first, then the name
 * picks the function. False means that nothing was run, for a foreign owner as well as for an
 * unknown name within this one.
 */
#include "app/workspaces/binding/workspace_commands.hpp"

#include "app/profile/profile_store.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"

namespace lumra::app::workspaces {

bool run_workspace_command(App& app, const chrome::ChromeCommand& c) {
  if (c.owner != chrome::Owner::workspaces) return false;
  tabs::AppTabsHost host(app, app.tabs);
  SpaceContext ctx{tabs::Tabs{app.tabs, host}, app.store, [&app] { profile_store::save_store(app.store); }};
  // A missing id becomes 0, a number next_id never hands out, since its ids start at 1.
  const std::uint64_t id = c.count("id").value_or(0);
  if (c.name == "spaceNew") {
    create_workspace(ctx, c.text("name").value_or(""), c.text("icon").value_or("star"));
  } else if (c.name == "spaceOpen") {
    open_workspace(ctx, id);
  } else if (c.name == "spaceSave") {
    save_workspace(ctx);
  } else if (c.name == "spaceRename") {
    rename_workspace(ctx, id, c.text("name").value_or(""));
  } else if (c.name == "spaceDelete") {
    delete_workspace(ctx, id);
  } else if (c.name == "spaceIcon") {
    set_workspace_icon(ctx, id);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::workspaces
