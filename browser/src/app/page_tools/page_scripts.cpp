#include "app/page_tools/page_scripts.hpp"

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "app/tabs/tab_list.hpp"
#include "assets/assets.hpp"

namespace lumra::app::page_tools {
namespace {

struct ToolScript {
  std::string_view command;
  std::string_view asset;
  bool copies;  // needs the clipboard helper
};

constexpr ToolScript kScripts[] = {
    {"copyLinks", "page_tools/copy_links.js", true},
    {"copySelection", "page_tools/copy_selection.js", true},
    {"findInPage", "page_tools/find.js", false},
    {"reader", "page_tools/reader.js", false},
};

}  // namespace

std::optional<std::string> page_script_of(std::string_view command) {
  for (const ToolScript& tool : kScripts) {
    if (tool.command != command) continue;
    // One block, so the helpers stay local to this run.
    std::string script = "(function(){";
    script += assets::get("page_tools/toast.js");
    if (tool.copies) script += assets::get("page_tools/copy_text.js");
    script += assets::get(tool.asset);
    script += "})();";
    return script;
  }
  return std::nullopt;
}

// On the page the user selected: in split view the right pane when it has
// the focus, which the layout keeps giving the keyboard.
void run_page_script(App& app, const std::string& script) {
  platform::WebView* view = tabs::focused_webview(app.tabs);
  if (view == nullptr) {
    app.status = "Сначала открой страницу.";
    return chrome::sync_chrome_ui(app);
  }
  // The keys go to the page next: the find bar's input waits for them.
  view->focus();
  view->run_script(script, platform::ScriptWorld::isolated);
  app.ui.open_panel.reset();
  tabs::relayout(app);
  chrome::sync_chrome_ui(app);
}

}  // namespace lumra::app::page_tools
