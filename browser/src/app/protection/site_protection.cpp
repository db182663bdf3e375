#include "app/protection/site_protection.hpp"

#include <filesystem>
#include <system_error>

#include "adblock/page_script/page_script.hpp"
#include "adblock/page_script/page_switches.hpp"
#include "adblock/rules/rules_cell.hpp"
#include "adblock/rules/rules_file.hpp"
#include "app/tabs/webview_setup.hpp"
#include "base/crypto_random.hpp"
#include "base/env_config.hpp"
#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "storage/data_dir.hpp"

namespace lumra::app::protection {

std::string build_danger_page(const std::string& url, const std::optional<std::vector<std::string>>& reasons,
                              bool light) {
  // Texts go through the JSON escaper and are set as text, never as markup.
  std::string list = "[";
  if (reasons) {
    for (std::size_t i = 0; i < reasons->size(); ++i) list += (i ? "," : "") + json::escape((*reasons)[i]);
  }
  list += "]";
  return std::string("<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Опасный сайт</title>"
                     "<style>body{font:15px system-ui;margin:0;padding:64px;background:") +
         (light ? "#fff;color:#222" : "#1f1f23;color:#eee") +
         "}h1{color:#e5484d}</style></head><body><h1>Опасный сайт</h1><p id=\"u\"></p><ul id=\"r\"></ul>"
         "<script>document.getElementById('u').textContent=" +
         json::escape(url) + ";" + list +
         ".forEach(function(t){var li=document.createElement('li');li.textContent=t;"
         "document.getElementById('r').appendChild(li);});</script></body></html>";
}

void rebuild_inject_scripts(App& app) {
  auto& p = app.protection;
  if (p.bridge_secret.empty()) {
    // Known only to the browser and its isolated world; pages never see it.
    if (auto bytes = base::random_bytes(24)) {
      static constexpr char kHex[] = "0123456789abcdef";
      for (auto b : *bytes) {
        p.bridge_secret += kHex[static_cast<std::uint8_t>(b) >> 4];
        p.bridge_secret += kHex[static_cast<std::uint8_t>(b) & 15];
      }
    }
  }
  // The userscript runtime and the password bridge join the bundles when
  // their features land.
  p.inject_script = adblock::build_page_init_script(app.store.settings, app.store.site_rules, false, p.bridge_secret, "", "");
  p.inject_script_private =
      adblock::build_page_init_script(app.store.settings, app.store.site_rules, true, p.bridge_secret, "", "");
}

void record_rules_error(const std::string& text) {
  // The rules state file belongs to the rules update; until it is built the
  // failure is at least in the log.
  log_warn("правила блокировки не обновлены: " + text);
}

void publish_site_perms(App& app, const std::vector<storage::SiteRule>& rules) {
  base::SitePermissions::Map map;
  for (const auto& rule : rules)
    if (rule.perms) map[rule.host] = *rule.perms;
  app.tabs.cells.site_perms->replace(std::move(map));
}

void install_rules_at_start(App& app) {
  adblock::Rules rules;
  const auto file = adblock::rules_file_path(storage::data_dir_path(base::process_env()));
  std::error_code ec;
  if (app.is_guest && !std::filesystem::exists(file, ec)) {
    // A guest session leaves nothing behind outside its own folder, not
    // even the data directory with a rules file in it.
    rules = adblock::builtin_rules();
    rules.sha256 = adblock::rules_hash(rules);
    (void)adblock::current_rules_cell().replace(rules);
  } else {
    (void)adblock::load_rules_at_startup(file);
  }
  push_request_rules(app);
}

void push_request_rules(App& app) { tabs::publish_request_rules(app.tabs, app.window->views()); }

void push_site_protection(App& app, std::uint64_t view_id) {
  Tab* tab = find_tab(app, view_id);
  if (!tab || !tab->webview) return;
  // Only web and file pages run the page script: internal pages (lumra://
  // addresses, the new-tab page) get no switches.
  const std::string_view url = tab->url;
  const bool web_page = base::starts_with_ignore_ascii_case(url, "http://") ||
                        base::starts_with_ignore_ascii_case(url, "https://") ||
                        base::starts_with_ignore_ascii_case(url, "file://");
  if (!web_page) return;
  const auto& st = app.store.settings;
  const bool on = adblock::site_protection(base::host_of_url(url).value_or(""), st.protection_on, app.store.site_rules);
  adblock::push_page_switches(*tab->webview, on, st.mouse_gestures);
}
}  // namespace lumra::app::protection
