#include "app/context_menu/context_menu.hpp"

#include <nlohmann/json.hpp>

#include "app/chrome/binding/ui_bridge.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/json_value.hpp"

namespace lumra::app::context_menu {

void hide_context_menu(App& app) {
  app.ui.context_menu_shown = false;
  chrome::run_ui_script(app, "window.__lumraHideCtxMenu && window.__lumraHideCtxMenu();");
  tabs::relayout(app);
}

void open_context_menu_js(App& app, const ShowContextMenu& r) {
  nlohmann::json menu = {{"x", r.x},         {"y", r.y},           {"kind", r.kind},     {"editable", r.editable},
                         {"link", r.link},   {"src", r.source},    {"selection", r.selection},
                         {"page", r.page}};
  app.ui.context_menu_shown = true;
  chrome::run_ui_script(app, "window.__lumraCtxOpen && window.__lumraCtxOpen(" + json::dump(menu) + ");");
}

}  // namespace lumra::app::context_menu
