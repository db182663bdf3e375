/*
 * Gets blocking rules from a published source, a downloaded list or a chosen file, and writes a
 * report on the rules in force. Commands arrive through run_rules_command, set the status text and
 * leave the slow work to a detached thread. That thread holds copies of the proxy, the address and
 * the directory instead of the App, and answers with a RulesResult event carrying either a text or
 * an error. The report is the exception: it is written on the calling thread.
 */
#include "app/protection/rules_jobs.hpp"

#include <chrono>
#include <thread>

#include "adblock/rules/adblock_report.hpp"
#include "adblock/rules/filter_import.hpp"
#include "adblock/rules/rules_cell.hpp"
#include "adblock/rules/rules_file.hpp"
#include "adblock/rules/rules_update.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "base/env_config.hpp"
#include "base/text.hpp"
#include "storage/data_dir.hpp"

namespace lumra::app::protection {
namespace {

// Whole seconds since the system clock's epoch, so 1999 ms gives 1. A clock set before the epoch
// gives 0, because a negative count cast to an unsigned type would turn into a huge time.
std::uint64_t unix_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Reduces the rules to their version, so that a check answers in the same shape as an import: a
// string or an error.
std::expected<std::string, std::string> version_of(std::expected<adblock::Rules, std::string> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return std::move(outcome->version);
}

// A failed post means the loop has ended: the outcome has nobody to go to.
void rules_update_worker(EventProxy proxy, std::string url, std::filesystem::path data_dir) {
  (void)send_app_event(proxy, RulesResult{version_of(adblock::update_rules(url, data_dir, unix_now()))});
}

// A list's text, fetched or read, merged into the rules file.
void import_list_text(EventProxy proxy, std::expected<std::string, std::string> text,
                      const std::filesystem::path& data_dir) {
  // A failed fetch or read skips the import and hands its own error on, so both kinds of failure
  // reach the App through the same event.
  std::expected<adblock::FilterImport, std::string> outcome =
      text ? adblock::import_filter_list(*text, adblock::rules_file_path(data_dir), unix_now())
           : std::unexpected(std::move(text.error()));
  (void)send_app_event(proxy, RulesResult{outcome ? std::expected<std::string, std::string>(
                                                        adblock::filter_import_summary(*outcome))
                                                  : std::unexpected(std::move(outcome.error()))});
}

void easylist_download_worker(EventProxy proxy, std::string url, std::filesystem::path data_dir) {
  import_list_text(proxy, adblock::fetch_filter_list(url), data_dir);
}

void filter_file_import_worker(EventProxy proxy, std::filesystem::path file, std::filesystem::path data_dir) {
  import_list_text(proxy, adblock::read_filter_file(file), data_dir);
}

}  // namespace

std::filesystem::path rules_data_dir() { return storage::data_dir_path(base::process_env()); }

void start_rules_check(App& app) {
  // An override that is set wins over the settings even when it is empty.
  const std::string url = app.protection.rules_url_override.value_or(app.store.settings.adblock_rules_url);
  // An address of nothing but spaces counts as none, and no thread starts. Trimming serves this
  // test alone; the worker gets the address as it was entered.
  if (base::trim(url).empty()) {
    app.protection.rules_status = "Источник правил не задан.";
    app.status = app.protection.rules_status;
    chrome::sync_chrome_ui(app);
    return;
  }
  // Set before the sync below, so the state sent to the UI already counts the job as running.
  app.protection.rules_updating = true;
  app.status = "Проверяю правила блокировки…";
  std::thread(rules_update_worker, app.proxy, url, rules_data_dir()).detach();
  chrome::sync_chrome_ui(app);
}

// Unlike start_rules_check, this touches neither the status nor the running flag, so the check
// stays out of sight until its event arrives.
void startup_rules_check(App& app) {
  const auto& st = app.store.settings;
  const auto dir = rules_data_dir();
  const auto state = adblock::load_rules_state(adblock::rules_state_path(dir));
  const std::string url = app.protection.rules_url_override.value_or(st.adblock_rules_url);
  if (!adblock::rules_check_due(st.adblock_rules_auto_update, url, state, unix_now())) return;
  std::thread(rules_update_worker, app.proxy, url, dir).detach();
}

void start_easylist_download(App& app) {
  app.protection.rules_updating = true;
  app.status = "Загружаю EasyList…";
  std::thread(easylist_download_worker, app.proxy, app.protection.easylist_url, rules_data_dir()).detach();
  chrome::sync_chrome_ui(app);
}

void start_filter_import(App& app) {
  // The window owns the dialog and the App owns the window: the App is
  // still there when the answer comes.
  App* owner = &app;
  app.window->choose_open_file(
      {"Импорт фильтров EasyList / uBlock", "EasyList / uBlock", {"txt", "list"}},
      [owner](std::optional<std::string> chosen) {
        App& a = *owner;
        if (!chosen) {
          a.status = "Импорт фильтров отменён.";
        } else {
          // Set once a file is chosen and not when the dialog opens: after a cancel there is no
          // job that would answer.
          a.protection.rules_updating = true;
          a.status = "Читаю список фильтров…";
          // std::thread copies its arguments, so the worker keeps its own path after `chosen` is
          // gone.
          std::thread(filter_file_import_worker, a.proxy, *chosen, rules_data_dir()).detach();
        }
        chrome::sync_chrome_ui(a);
      });
}

void write_adblock_report(App& app) {
  const auto& st = app.store.settings;
  const adblock::ReportFacts facts{
      .blocked_total = app.bridge.blocked.total,
      .yt_blocked = app.bridge.blocked.yt,
      .protection = st.protection_on,
      .youtube_block = st.youtube_block_ads,
      .site_rules = app.store.site_rules.size(),
      .panel_message = app.protection.rules_status,
  };
  const auto dir = rules_data_dir();
  const std::string report = adblock::format_adblock_report(
      adblock::current_rules(), adblock::load_rules_state(adblock::rules_state_path(dir)), facts);
  // A saved report changes the path and leaves rules_status alone; a failed one puts the error in
  // rules_status and keeps the path of the earlier report.
  if (auto path = adblock::write_adblock_report(dir, report, unix_now())) {
    app.protection.filter_report = path->string();
    app.status = "Отчёт сохранён: " + path->string();
  } else {
    app.protection.rules_status = "Не смог записать отчёт: " + path.error();
    app.status = app.protection.rules_status;
  }
  chrome::sync_chrome_ui(app);
}

// True means that the name was known, not that the job went well: "adblockCheck" without an
// address still returns true. Syncing the UI is left to the commands.
bool run_rules_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name == "adblockCheck") {
    start_rules_check(app);
  } else if (c.name == "adblockEasyList") {
    start_easylist_download(app);
  } else if (c.name == "adblockImport") {
    start_filter_import(app);
  } else if (c.name == "adblockReport") {
    write_adblock_report(app);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumra::app::protection
