/*
 * Turns a saved tab set command from the UI page into one call on the tab set functions, through a
 * context built afresh over the App's tabs and store; a missing text argument becomes an empty
 * name, and an unknown command name gives false.
 */
#include "app/tab_sets/binding/tab_set_commands.hpp"

#include "app/profile/profile_store.hpp"
#include "app/tab_sets/tab_sets.hpp"
#include "app/tabs/binding/app_tabs_host.hpp"

namespace lumra::app::tab_sets {

bool run_tab_set_command(App& app, const chrome::ChromeCommand& c) {
  if (c.owner != chrome::Owner::tab_sets) return false;
  tabs::AppTabsHost host(app, app.tabs);
  SetContext ctx{tabs::Tabs{app.tabs, host}, app.store, [&app] { profile_store::save_store(app.store); }};
  const std::string name = c.text("name").value_or("");
  if (c.name == "setSave") {
    save_tab_set(ctx, name);
  } else if (c.name == "setOpen") {
    open_saved_set(ctx, name);
  } else if (c.name == "setRename") {
    rename_tab_set(ctx, c.text("old").value_or(""), name);
  } else if (c.name == "setDelete") {
    delete_tab_set(ctx, name);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::tab_sets
