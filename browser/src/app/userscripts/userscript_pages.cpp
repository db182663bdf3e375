#include "app/userscripts/userscript_pages.hpp"

#include "app/chrome/binding/ui_bridge.hpp"
#include "app/protection/site_protection.hpp"
#include "base/json_value.hpp"
#include "base/log.hpp"
#include "userscripts/ui_list.hpp"

namespace lumra::app::scripts {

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

void load_installed_scripts(App& app, const std::filesystem::path& dir) {
  app.userscripts = std::make_shared<userscripts::ScriptStore>(dir);
  app.userscripts->reload();
}

void installed_scripts_json(App& app) {
  const auto list = app.userscripts ? app.userscripts->snapshot()
                                    : std::make_shared<const std::vector<userscripts::InstalledScript>>();
  chrome::run_ui_script(app, "window.usInstalled && window.usInstalled(" +
                                 json::dump(userscripts::installed_list_document(*list)) + ");");
}

namespace {

// After a change, whether it worked or not: the view model first, then the list.
void answer_change(App& app, std::string status) {
  // Pages created from now on get the list as it is now.
  protection::rebuild_inject_scripts(app);
  app.status = std::move(status);
  chrome::sync_chrome_ui(app);
  installed_scripts_json(app);
}

}  // namespace

bool run_catalog_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name != "userscriptsCatalog") return false;
  if (c.sub == "installed") {
    installed_scripts_json(app);
  } else if (c.sub == "toggle" && app.userscripts) {
    const bool enabled = c.flag("enabled").value_or(false);
    auto done = app.userscripts->set_script_enabled(c.text("id").value_or(""), enabled);
    answer_change(app, done ? (enabled ? "Скрипт включён." : "Скрипт выключен.") : done.error());
  } else if (c.sub == "remove" && app.userscripts) {
    auto done = app.userscripts->delete_userscript(c.text("id").value_or(""));
    answer_change(app, done ? "Скрипт удалён." : done.error());
  } else {
    // The catalog (list, refresh, prepare, download, install, cancel) and
    // the folder and page openers come later.
    log_info("команда ещё не поддерживается: userscriptsCatalog " + c.sub);
    app.status = "Пока недоступно: userscriptsCatalog " + c.sub;
    chrome::sync_chrome_ui(app);
  }
  return true;
}

}  // namespace lumra::app::scripts
