/*
 * Supplies the parts of the UI object for the vault, userscripts, browser import, AI chat, updates
 * and themes. Most of it copies App state into JSON; the exceptions are the page's script list,
 * which is matched to the address and joined with its menu commands, and the exported theme text,
 * which is built from the current settings. Optional sources such as the userscript store may be
 * absent, and their members then become zeros, empty arrays or nulls, so the keys stay in place.
 */
#include <algorithm>
#include <filesystem>

#include "app/passwords/vault_view.hpp"
#include "app/userscripts/userscript_pages.hpp"
#include "app/state/view_parts.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/update/update_check.hpp"
#include "base/json_value.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "base/env_config.hpp"
#include "storage/data_dir.hpp"
#include "storage/profile_paths.hpp"
#include "userscripts/ui_list.hpp"
#include "settings/looks.hpp"

namespace lumra::app::state::parts {
namespace {

// Holds bare pointers, so it suits only text that lives for the whole run, such as the literals
// below.
struct IdName {
  const char* id;
  const char* name;
};

// The array keeps this order when sent. The ids are what the page receives as keys, the names are
// the visible text.
constexpr IdName kSections[] = {
    {"search", "Поиск и старт"},         {"look", "Внешний вид"},  {"memory", "Память и вкладки"},
    {"security", "Безопасность"},        {"ads", "Реклама"},       {"userscripts", "Скрипты и расширения"},
    {"privacy", "Приватность"},          {"passwords", "Пароли"},  {"ai", "LUMRA AI"},
    {"sites", "Сайты и система"},        {"sync", "Синхронизация"}, {"downloads", "Загрузки"},
    {"extra", "Прочее"},
};

// The size is deduced from the array, so adding a row to a table needs no change here.
template <std::size_t N>
nlohmann::json id_names(const IdName (&items)[N]) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& i : items) out.push_back({{"id", i.id}, {"name", i.name}});
  return out;
}

nlohmann::json import_browsers(const App& app) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& s : app.imports.sources) {
    // The JSON library throws on invalid UTF-8 when it writes text, and a file path can hold any
    // bytes, so the path is cleaned first.
    out.push_back({{"id", s.id}, {"name", s.name}, {"profile", base::to_valid_utf8(s.profile.string())},
                   {"bookmarks", s.bookmarks}, {"history", s.history}});
  }
  return out;
}

// The scripts of the page the user works in (the right pane while it is
// selected), each with the menu commands it registered there.
nlohmann::json site_scripts(App& app) {
  const Tab* t = active_tab(app);
  // Testing `t` first matters: the next line reads through right_pane, which needs an active tab.
  const bool pane = t && tabs::pane_selected(app.tabs);
  const std::string url = !t ? std::string() : pane ? t->right_pane->url : t->url;
  std::vector<nlohmann::json> items;
  // With no tab or no userscript store the list stays empty, and the result still has all its
  // members.
  if (t && app.userscripts) items = userscripts::site_script_items(*app.userscripts->snapshot(), url);
  const std::vector<userscripts::GmMenuCommand>* commands = nullptr;
  if (t) {
    // Commands are filed by tab id and side, so the two halves of a split tab do not show each
    // other's commands.
    auto it = app.scripts.gm_menus.find({t->id, pane});
    if (it != app.scripts.gm_menus.end()) commands = &it->second;
  }
  std::size_t enabled = 0;
  for (auto& item : items) {
    nlohmann::json menu = nlohmann::json::array();
    // An item without the key gets a null from operator[], which is not equal to true, so it is
    // treated as disabled.
    if (item["enabled"] == true) {
      ++enabled;
      const std::string id = item["id"].get<std::string>();
      if (commands)
        for (const auto& c : *commands)
          if (c.script == id) menu.push_back({{"id", c.id}, {"label", c.caption}});
    }
    // Every item gets a menu array, which stays empty for a disabled script even if it had
    // registered commands.
    item["menu"] = std::move(menu);
  }
  // Must be taken before the return: the braces there are evaluated in order, so `items` has
  // already been moved from when "total" is reached.
  const std::size_t total = items.size();
  return {{"url", url},
          {"tabId", t ? nlohmann::json(t->id) : nlohmann::json()},
          {"scripts", std::move(items)},
          {"total", total},
          {"count", enabled}};
}

// Text that fails to parse, or that parses to something other than an object, becomes an empty
// object, so the page can read members from it either way.
nlohmann::json catalog_summary() {
  auto parsed = json::parse_value(scripts::catalog_summary_json());
  return parsed && parsed->is_object() ? *parsed : nlohmann::json::object();
}

void add_vault(App& app, const BridgeState& bridge, nlohmann::json& vm, bool with_vault) {
  passwords::add_vault_view(app, vm, with_vault, bridge.lists.passwords.query);
  // Only the number of recoverable tabs is sent, not the tabs themselves.
  vm["recovery"] = app.rescue.tabs.size();
}

void add_ai(const App& app, nlohmann::json& vm) {
  nlohmann::json messages = nlohmann::json::array();
  for (const auto& m : app.ai.history) messages.push_back({{"role", m.role}, {"content", m.content}});
  vm["aiBusy"] = app.ai.busy;
  vm["aiError"] = app.ai.error;
  vm["aiModel"] = app.ai.model_label;
  // The page learns only whether a key is present, never the key. One made of blanks counts as not
  // set.
  vm["aiKeySet"] = !base::trim(app.store.settings.ai_key).empty();
  vm["aiMessages"] = std::move(messages);
  // Counts characters, not bytes, which for Russian text would be roughly double; 0 when no page
  // is attached.
  vm["aiContextChars"] = app.ai.page_context ? base::utf8_char_count(*app.ai.page_context) : 0;
}

}  // namespace

void add_vault_and_tools(App& app, const BridgeState& bridge, nlohmann::json& vm, bool with_vault) {
  add_vault(app, bridge, vm, with_vault);
  // One snapshot serves both counts, so the enabled number cannot exceed the installed one if the
  // scripts change meanwhile.
  const auto scripts_list = app.userscripts ? app.userscripts->snapshot() : nullptr;
  vm["userscriptsInstalled"] = scripts_list ? scripts_list->size() : 0;
  vm["userscriptsEnabledCount"] =
      scripts_list ? std::ranges::count_if(*scripts_list, [](const auto& s) { return s.enabled; }) : 0;
  vm["userscriptsCatalog"] = catalog_summary();
  vm["userscriptsSite"] = site_scripts(app);
  vm["importBrowsers"] = import_browsers(app);
  add_ai(app, vm);

  const update::UpdateView upd = update::update_view(app);
  vm["startupMs"] = app.startup_ms;
  vm["appVersion"] = "1.3.2";
  vm["brand"] = "LUMRA";
  vm["updateChecking"] = upd.checking;
  // Null says there is nothing to report, which an empty string would leave unclear.
  vm["updateText"] = upd.text ? nlohmann::json(*upd.text) : nlohmann::json();
  vm["updateNotes"] = upd.notes;
  vm["updateReady"] = upd.ready;

  nlohmann::json themes = nlohmann::json::array();
  for (const auto& t : app.store.themes) themes.push_back(json::to_value(t));
  vm["themes"] = std::move(themes);
  vm["settingsSections"] = id_names(kSections);
  nlohmann::json presets = nlohmann::json::array();
  for (const auto& p : settings::theme_presets()) presets.push_back({{"id", p.id}, {"name", p.name}});
  vm["themePresets"] = std::move(presets);
  // Serialises the look as it is set now, so the export text follows each change of settings with
  // no cache to reset.
  vm["themeJson"] = settings::theme_file_text(
      settings::current_look_profile(app.store.settings, std::string(settings::kExportedLookName)));
}

}  // namespace lumra::app::state::parts
