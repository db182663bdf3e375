#include "app/passwords/page_bridge.hpp"
#include "app/ui_bridge/ui_bridge.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/bookmark_cmds/binding/app_bookmark_host.hpp"
#include "app/chrome/binding/app_chrome_env.hpp"
#include "app/command/command.hpp"
#include "app/shortcuts/shortcuts.hpp"
#include "app/download_ui/download_ui.hpp"
#include "app/userscripts/page_scripts.hpp"
#include "app/userscripts/userscript_pages.hpp"
#include "app/overlays/overlay_commands.hpp"
#include "app/router/page_router.hpp"
#include "app/search_page/search_page.hpp"
#include "app/settings_cmds/binding/app_settings_host.hpp"
#include "app/state/ui_push.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/update/update_check.hpp"
#include "base/json_value.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace lumra::app::chrome {

namespace {

// The owners of page-message kinds that exist so far.
const router::RouterHooks& page_hooks() {
  static const router::RouterHooks hooks = [] {
    router::RouterHooks h;
    h.gm = scripts::handle_gm_message;
    h.userscript_page = scripts::install_page_ipc;
    h.pw = passwords::handle_password_bridge;
    h.music_script_token = scripts::music_script_token_valid;
    h.show_search_page = search_page::show_search_page;
    h.run_shortcut = [](App& app, const std::string& combo) { shortcuts::run_shortcut(app, combo); };
    return h;
  }();
  return hooks;
}

}  // namespace

void page_ipc_dispatch(App& app, std::uint64_t view_id, bool pane, const std::string& text,
                       const std::string& sender_url) {
  // Internal or not is decided here, from the address of the document that
  // sent this very message.
  router::page_ipc_dispatch(app, app.bridge, page_hooks(),
                            {view_id, pane, router::is_internal_address(sender_url), sender_url}, text);
}

void sync_chrome_ui(App& app) { state::sync_chrome_ui(app, app.bridge); }

void push_state_throttled(App& app, bool force) { state::push_state_throttled(app, app.bridge, force); }



void run_ui_script(App& app, const std::string& source) {
  if (app.chrome) app.chrome->run_script(source, platform::ScriptWorld::page);
}

}  // namespace lumra::app::chrome
