#include "app/userscripts/userscript_pages.hpp"

#include "app/chrome/binding/ui_bridge.hpp"
#include "base/json_writer.hpp"
#include "base/log.hpp"

namespace lumra::app::scripts {

void gm_dispatch(App& app, std::uint64_t view_id, const std::string& payload) {
  Tab* tab = find_tab(app, view_id);
  if (!tab || !tab->webview) return;
  tab->webview->run_script("window.__lumraGmDispatch && window.__lumraGmDispatch(" + payload + ");",
                        platform::ScriptWorld::isolated);
}

void open_install_page(App& app, std::uint64_t /*view_id*/, const std::string& url) {
  // Installing userscripts is not built yet: the page stays, and says why.
  log_info("установка скрипта ещё не поддерживается: " + url);
  app.status = "Пока недоступно: установка скриптов";
  chrome::sync_chrome_ui(app);
}

std::expected<std::string, std::string> build_install_page_for(App& /*app*/, const std::string& /*token*/,
                                                               const std::string& /*source*/) {
  return std::unexpected("В скрипте нет корректных метаданных @name/@namespace.");
}

std::string build_install_result_page(const std::string& title, const std::string& detail, bool light) {
  return std::string("<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><style>body{font:15px "
                     "system-ui;padding:64px;background:") +
         (light ? "#fff;color:#222" : "#1f1f23;color:#eee") + "}</style></head><body><h1 id=\"t\"></h1><p id=\"d\"></p>"
         "<script>document.getElementById('t').textContent=" + json::escape(title) +
         ";document.getElementById('d').textContent=" + json::escape(detail) + ";</script></body></html>";
}

std::string catalog_summary_json() { return "{}"; }

void installed_scripts_json(App& app) {
  // The installed-script list comes with the userscript engine; until then it is empty.
  chrome::run_ui_script(app, "window.usInstalled && window.usInstalled([]);");
}

}  // namespace lumra::app::scripts
