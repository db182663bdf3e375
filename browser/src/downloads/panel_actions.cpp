/*
 * Carries out what the user asks of a download entry and reports the result through the host.
 * download_action handles a blocked entry's resume and "clear_done" itself, and passes the rest to
 * act_on_entry, which changes the entry after the live download has accepted the command. Some
 * actions remove the entry they were given, so the code copies what it needs first and looks the
 * id up again afterwards. The bubble is cleared when its entry is gone or has been dealt with, and
 * a push then shows the new list.
 */
#include "downloads/panel_actions.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/log.hpp"

namespace lumra::downloads {
namespace {

namespace fs = std::filesystem;

// Status texts shown to the user; each is copied into a string when it is handed to the host.
constexpr std::string_view kAllowedAgain = "Загрузка разрешена вручную, качается заново.";
constexpr std::string_view kNoPath = "У загрузки нет пути к файлу.";
constexpr std::string_view kFileGone = "Файл не найден. Возможно, он был перемещён или удалён.";
constexpr std::string_view kOpenFailed = "Не удалось открыть файл.";
constexpr std::string_view kFolderFailed = "Не удалось открыть папку загрузки.";
constexpr std::string_view kRetryInTab = "Продолжить автоматически не удалось — открыл ссылку в новой вкладке.";
constexpr std::string_view kRetryImpossible = "Не удалось продолжить: откройте ссылку и скачайте файл заново.";
constexpr std::string_view kPauseUnavailable = "Пауза недоступна: движок не приостанавливает загрузку.";
constexpr std::string_view kDownloadsFolderFailed = "Не удалось открыть папку загрузок.";

DlEntry* find_entry(DownloadsState& state, std::uint64_t id) {
  auto it = std::find_if(state.list.begin(), state.list.end(), [id](const DlEntry& d) { return d.id == id; });
  return it == state.list.end() ? nullptr : &*it;
}

bool has_entry(const DownloadsState& state, std::uint64_t id) {
  return std::any_of(state.list.begin(), state.list.end(), [id](const DlEntry& d) { return d.id == id; });
}

// Removes every entry with this id. References and pointers into the list must not be used
// afterwards.
void remove_entries(DownloadsState& state, std::uint64_t id) {
  std::erase_if(state.list, [id](const DlEntry& d) { return d.id == id; });
}

void clear_bubble(DownloadsState& state, DownloadsEnv& env) {
  state.bubble.reset();
  env.host.relayout();
}

std::string platform_error_text(const platform::Status& status) {
  return status ? std::string() : status.error().text;
}

// Starts a blocked download again from its address, since it is repeated rather than continued.
// `url` is taken by value because removing the entry destroys the string it came from.
void resume_blocked(DownloadsState& state, DownloadsEnv& env, std::uint64_t id, std::string url) {
  // The pass goes in before the navigation, so it is already there when the repeated download is
  // vetted.
  env.runtime.allow_once.insert(url);
  remove_entries(state, id);
  (void)env.host.navigate_active_tab(url);
  if (state.bubble == id) clear_bubble(state, env);
  env.host.set_status(std::string(kAllowedAgain));
  env.host.push();
}

void clear_done(DownloadsState& state, DownloadsEnv& env) {
  // The ids are gathered first, so the logged count and the live records being dropped match the
  // entries erased below.
  std::vector<std::uint64_t> done;
  for (const DlEntry& d : state.list)
    if (is_end_state(d.state)) done.push_back(d.id);
  log_info("download clear_done count=" + std::to_string(done.size()));
  for (std::uint64_t id : done) env.runtime.live.forget(id);
  std::erase_if(state.list, [](const DlEntry& d) { return is_end_state(d.state); });
  // A bubble for an entry that is still running survives the clearing.
  if (state.bubble && !has_entry(state, *state.bubble)) clear_bubble(state, env);
  env.host.push();
}

// Tries to continue the live download in place and, if that is refused, opens the address in a new
// tab. In the second case the entry is removed, so `d` is dead when this returns.
void retry(DownloadsState& state, DownloadsEnv& env, DlEntry& d) {
  if (env.runtime.live.control(d.id, "resume")) {
    d.state = std::string(kProgress);
    d.reason.clear();
    d.finished = 0;
    return;
  }
  // Only web addresses can be fetched again by opening them; for others, such as data: or blob:,
  // the entry stays and the user gets a status.
  if (!d.url.starts_with("http://") && !d.url.starts_with("https://")) {
    env.host.set_status(std::string(kRetryImpossible));
    return;
  }
  // Both values are copied because remove_entries destroys the entry that `d` refers to.
  const std::uint64_t id = d.id;
  const std::string url = d.url;
  env.runtime.live.forget(id);
  remove_entries(state, id);
  env.host.open_in_new_tab(url);
  env.host.set_status(std::string(kRetryInTab));
}

// The path of a file that must exist, or the status that says why not.
bool check_file(DownloadsEnv& env, const DlEntry& d) {
  if (d.path.empty()) {
    env.host.set_status(std::string(kNoPath));
    return false;
  }
  // The error_code form does not throw; a path that cannot be examined is treated like a missing
  // file.
  std::error_code ec;
  if (!fs::exists(fs::path(d.path), ec)) {
    env.host.set_status(std::string(kFileGone));
    return false;
  }
  return true;
}

void open_file(DownloadsEnv& env, const DlEntry& d) {
  if (!check_file(env, d)) return;
  const platform::Status opened = env.host.open_file(d.path);
  if (opened) return;
  log_warn("download open failed id=" + std::to_string(d.id) + ": " + platform_error_text(opened));
  env.host.set_status(std::string(kOpenFailed));
}

// The file manager gets the path as a URI over D-Bus, so a quote in the
// name is passed as it is rather than stripped.
void show_in_folder(DownloadsEnv& env, const DlEntry& d) {
  if (!check_file(env, d)) return;
  const platform::Status shown = env.host.show_in_folder(d.path);
  if (shown) return;
  log_warn("download folder failed id=" + std::to_string(d.id) + ": " + platform_error_text(shown));
  env.host.set_status(std::string(kFolderFailed));
}

// Runs one action on an existing entry. For "pause" and "resume" the entry changes only if the
// live download accepts the command, so the list does not claim a state that was refused.
void act_on_entry(DownloadsState& state, DownloadsEnv& env, DlEntry& d, std::string_view action) {
  if (action == "pause") {
    if (env.runtime.live.control(d.id, "pause")) {
      d.state = std::string(kPaused);
      d.speed = 0;
    } else if (d.state == kProgress && !env.runtime.live.can_pause(d.id)) {
      // The explanation is given only for a running download that cannot be paused; other refusals
      // stay silent.
      env.host.set_status(std::string(kPauseUnavailable));
    }
  } else if (action == "resume") {
    if (env.runtime.live.control(d.id, "resume")) {
      d.state = std::string(kProgress);
      d.finished = 0;
    }
  } else if (action == "retry") {
    retry(state, env, d);
  } else if (action == "cancel") {
    // A blocked entry can be canceled even when no live download accepts the command.
    if (env.runtime.live.control(d.id, "cancel") || d.state == kBlocked) {
      d.state = std::string(kCanceled);
      d.speed = 0;
      d.finished = env.clock.unix_seconds();
      env.runtime.live.forget(d.id);
    }
  } else if (action == "open") {
    open_file(env, d);
  } else if (action == "folder") {
    show_in_folder(env, d);
  } else if (action == "clear") {
    // The live record is dropped while `d` is still valid; after remove_entries it no longer is.
    env.runtime.live.forget(d.id);
    remove_entries(state, d.id);
  }
}

}  // namespace

void download_action(DownloadsState& state, DownloadsEnv& env, std::uint64_t id, std::string_view action) {
  if (action == "resume") {
    // This must come before the general path, where "resume" would only address a live download.
    if (const DlEntry* d = find_entry(state, id); d && d->state == kBlocked) return resume_blocked(state, env, id, d->url);
  }
  // Handled before the lookup, because its id need not match an entry.
  if (action == "clear_done") return clear_done(state, env);
  DlEntry* d = find_entry(state, id);
  if (!d) {
    log_warn("download action missing id=" + std::to_string(id) + " action=" + std::string(action));
    return;
  }
  log_info("download action id=" + std::to_string(id) + " action=" + std::string(action) + " state=" + d->state);
  act_on_entry(state, env, *d, action);
  // `d` may be gone now (clear, retry in a new tab).
  if (state.bubble == id &&
      (action == "open" || action == "cancel" || state.list.empty() || !has_entry(state, id)))
    clear_bubble(state, env);
  env.host.push();
}

void open_downloads_folder(DownloadsEnv& env, const fs::path& folder) {
  const platform::Status opened = env.host.open_folder(folder);
  if (opened) return;
  log_warn("open downloads folder failed: " + platform_error_text(opened));
  env.host.set_status(std::string(kDownloadsFolderFailed));
  // A successful opening changes nothing in the list or status, so only the failure is pushed.
  env.host.push();
}

}  // namespace lumra::downloads
