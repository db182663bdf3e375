/*
 * Asks the release feed for the latest version and turns the outcome into what the user sees and
 * can open. `check_update_command` marks the check as running and starts a worker thread, which
 * fetches and parses the answer and sends it back as an `UpdateAvailable` event. `update_view` and
 * `open_update_command` then work from the outcome held in `app.update.update`.
 */
#include "app/update/update_check.hpp"

#include <charconv>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/ui_bridge/ui_bridge.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/http_client.hpp"
#include "base/json_value.hpp"
#include "base/text.hpp"
#include "base/version.hpp"

namespace lumra::app::update {
namespace {

// Anything that is not purely digits counts as 0, and so does an empty piece or a number too large
// for 64 bits. A strange tag therefore still compares instead of failing.
std::uint64_t piece_number(std::string_view piece) {
  if (piece.empty()) return 0;
  for (char c : piece)
    if (!base::is_ascii_digit(c)) return 0;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

// This platform's LUMRA Setup in a release: "lumra-setup-<version>-linux-<arch>",
// one program file. The other desktop's "LumraSetup*.exe" is of no use here
// (and the download guard would hold it).
bool installer_name(const nlohmann::json& name) {
  if (!name.is_string()) return false;
  const auto& s = name.get_ref<const std::string&>();
  return s.starts_with(kInstallerPrefix) && s.find("-linux") != std::string::npos && !s.ends_with(".exe");
}

}  // namespace

// "v1.4.0-beta+7" loses its "v", is cut at the "-" and gives {1, 4, 0}, so a pre-release equals
// its release. The result is never empty: an empty text gives {0}.
std::vector<std::uint64_t> parse_version(std::string_view text) {
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  text = text.substr(0, text.find_first_of("-+"));
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    out.push_back(piece_number(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Compares number by number, and the first difference decides: "1.10" is newer than "1.9" because
// 10 > 9. The shorter version is filled up with zeros, so "1.2" and "1.2.0" are equal and neither
// is newer.
bool is_newer_version(std::string_view tag, std::string_view running) {
  const auto mine = parse_version(running);
  const auto theirs = parse_version(tag);
  const std::size_t n = std::max(mine.size(), theirs.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t a = i < theirs.size() ? theirs[i] : 0;
    const std::uint64_t b = i < mine.size() ? mine[i] : 0;
    if (a != b) return a > b;
  }
  return false;
}

// Only "tag_name" is required. Any other member that is missing or of the wrong type leaves its
// field at the default.
std::expected<ReleaseInfo, std::string> parse_release(std::string_view body) {
  auto parsed = json::parse_value(body);
  if (!parsed) return std::unexpected("непонятный ответ GitHub: " + parsed.error());
  const nlohmann::json& v = *parsed;
  if (!v.is_object() || !v.contains("tag_name") || !v["tag_name"].is_string()) {
    return std::unexpected("в ответе нет версии");
  }
  ReleaseInfo info;
  info.tag = std::string(base::utf8_prefix(v["tag_name"].get_ref<const std::string&>(), kTagChars));
  if (auto it = v.find("assets"); it != v.end() && it->is_array()) {
    for (const auto& asset : *it) {
      if (!asset.is_object() || !installer_name(asset.value("name", nlohmann::json()))) continue;
      if (auto url = asset.find("browser_download_url"); url != asset.end() && url->is_string()) {
        info.installer_url = url->get<std::string>();
      }
      if (auto size = asset.find("size"); size != asset.end() && size->is_number_integer() && !size->is_number_float()) {
        // Whole units of 1,048,576 bytes, rounded down: 5,000,000 bytes give 4, and 900,000 give
        // 0, which `update_view` shows as 1. A negative size is ignored.
        if (size->is_number_unsigned() || size->get<std::int64_t>() >= 0) info.size_mb = size->get<std::uint64_t>() / 1'048'576;
      }
      // The first matching asset settles it, even when it carries no usable address.
      break;
    }
  }
  if (auto it = v.find("name"); it != v.end() && it->is_string()) {
    info.name = std::string(base::utf8_prefix(it->get_ref<const std::string&>(), kNameChars));
  }
  if (auto it = v.find("html_url"); it != v.end() && it->is_string()) info.page_url = it->get<std::string>();
  if (auto it = v.find("body"); it != v.end() && it->is_string()) {
    info.notes = std::string(base::utf8_prefix(it->get_ref<const std::string&>(), kNotesChars));
  }
  return info;
}

// Blocks until the answer or the timeout, so it belongs on the worker. The error texts reach the
// user, since `update_view` puts them after its own prefix.
std::expected<ReleaseInfo, std::string> check_latest_release(const std::string& feed_url) {
  base::HttpRequest request;
  request.url = feed_url;
  request.user_agent = kUserAgent;
  request.headers = {{"Accept", "application/vnd.github+json"}};
  request.timeout = kTimeout;
  request.max_body_bytes = kMaxBody;
  auto answer = base::http_fetch(request);
  if (!answer) {
    // Here the server did answer, so the message about a missing connection would mislead.
    if (answer.error().kind == base::HttpErrorKind::too_large) {
      return std::unexpected("не смог прочитать ответ: " + answer.error().reason);
    }
    return std::unexpected("нет связи с GitHub: " + answer.error().reason);
  }
  // Must come before the general test for 400 and above, which would also catch 404.
  if (answer->status == 404) return std::unexpected("релизы ещё не опубликованы");
  if (answer->status >= 400) return std::unexpected("GitHub ответил кодом " + std::to_string(answer->status));
  if (!base::is_valid_utf8(answer->body)) return std::unexpected("не смог прочитать ответ: invalid UTF-8");
  return parse_release(answer->body);
}

// Gets its own copies and never touches the App, which belongs to another thread; the event is the
// only way back.
void release_check_worker(EventProxy proxy, std::string feed_url) {
  (void)send_app_event(proxy, UpdateAvailable{check_latest_release(feed_url)});
}

void start_release_check(App& app) {
  std::thread(release_check_worker, app.proxy, app.update.feed_url).detach();
}

void check_update_command(App& app) {
  // A second request during a running check is ignored, so this command does not start two workers
  // at once.
  if (app.update.checking) return;
  app.update.checking = true;
  // Drops the old outcome, so the view does not show it beside the running check.
  app.update.update.reset();
  app.status = "Проверяю обновления…";
  start_release_check(app);
  chrome::sync_chrome_ui(app);
}

void open_update_command(App& app) {
  // Two layers: the outer is empty while there is no outcome, the inner holds an error when the
  // check failed. The double dereference below relies on both tests.
  if (!app.update.update || !app.update.update->has_value()) return;
  const ReleaseInfo& release = **app.update.update;
  // Without an installer for this platform the release's page is opened instead.
  const std::string address = release.installer_url.value_or(release.page_url);
  if (address.empty()) return;
  // The feed is answered by a server we do not control: only an address
  // that reaches a verified host is opened.
  if (!base::to_ascii_lower(address.substr(0, 8)).starts_with("https://")) {
    app.status = "Адрес обновления открывается только по https.";
    chrome::sync_chrome_ui(app);
    return;
  }
  // Reached only once the address was accepted, so a refused one leaves the panel open.
  app.ui.open_panel.reset();
  (void)tabs::new_tab_full(app, address, true, false, false, false);
}

// Without an outcome only `checking` is filled in. A failed check gives just its error text, and
// `ready` is set only for a newer version.
UpdateView update_view(const App& app) {
  UpdateView view;
  view.checking = app.update.checking;
  if (!app.update.update) return view;
  const auto& outcome = *app.update.update;
  if (!outcome) {
    view.text = "Не удалось проверить: " + outcome.error();
    return view;
  }
  view.notes = outcome->notes;
  if (is_newer_version(outcome->tag, kVersion)) {
    const auto trimmed = base::trim(outcome->name);
    // A blank name falls back to the tag, which then appears twice, as in "v1.5 (v1.5)".
    const std::string title = trimmed.empty() ? outcome->tag : outcome->name;
    // What the user does next: the browser never starts an installer itself.
    if (outcome->installer_url) {
      view.text = "Доступна версия " + outcome->tag + " (" + title + ") — " +
                  std::to_string(std::max<std::uint64_t>(1, outcome->size_mb)) +
                  " МБ. Скачайте установщик, сделайте его исполняемым (chmod +x) и запустите: он обновит LUMRA, "
                  "профиль и настройки останутся.";
    } else {
      view.text = "Доступна версия " + outcome->tag + " (" + title +
                  "). Установщика для Linux в выпуске нет: откроется страница выпуска, соберите LUMRA Setup по "
                  "инструкции оттуда.";
    }
    // Set without an installer too, because the release page can still be opened.
    view.ready = true;
  } else {
    view.text = "Версия " + outcome->tag + " — последняя";
  }
  return view;
}

}  // namespace lumra::app::update
