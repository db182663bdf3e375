/*
 * Applies download reports to the in-memory list and tells the host when to redraw, save or lay
 * out again. apply_download_event picks the handler by the report's kind; the handler finds or
 * adds the entry by id, changes it, then pushes. A start, a block and an end state push at once,
 * while progress goes through the throttle. The time of the last push is shared by these paths, so
 * a forced push also delays the progress push after it.
 */
#include "downloads/list_updates.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "base/text.hpp"
#include "downloads/interruptions.hpp"

namespace lumra::downloads {
namespace {

constexpr auto kPushEvery = std::chrono::milliseconds(300);

// The pointer leads into the list's own storage, so adding or removing entries can leave it
// dangling.
DlEntry* find_entry(DownloadsState& state, std::uint64_t id) {
  auto it = std::find_if(state.list.begin(), state.list.end(), [id](const DlEntry& d) { return d.id == id; });
  return it == state.list.end() ? nullptr : &*it;
}

// A path with no last component, such as an empty one, falls back to the address: "/dl/a.pdf"
// gives "a.pdf", while an empty path with an address ending in "/x/b.zip" gives "b.zip".
std::string display_name(const std::string& path, const std::string& url) {
  std::string name = base::to_valid_utf8(std::filesystem::path(path).filename().string());
  return name.empty() ? file_label_from_url(url) : name;
}

DlEntry new_entry(std::uint64_t id, const std::string& url, const std::string& path, std::uint64_t tab,
                  std::string_view state, const base::Clock& clock) {
  DlEntry d;
  d.id = id;
  d.url = url;
  d.name = display_name(path, url);
  d.path = path;
  d.state = std::string(state);
  d.tab = tab;
  d.created = clock.unix_seconds();
  return d;
}

void show_bubble(DownloadsState& state, DownloadsEnv& env, std::uint64_t id) {
  if (!env.bubble_style) return;
  state.bubble = id;
  env.host.relayout();
}

void push_now(DownloadsState& state, DownloadsEnv& env) {
  state.last_push = env.clock.monotonic();
  env.host.push();
}

// Applies an end state; true when the entry was not in it before.
bool finish(DlEntry& d, std::string_view end, DownloadsEnv& env) {
  const bool changed = d.state != end;
  d.state = std::string(end);
  d.speed = 0;
  // A repeat of the same end state keeps the first finish time.
  if (changed) d.finished = env.clock.unix_seconds();
  env.runtime.live.forget(d.id);
  return changed;
}

}  // namespace

std::string file_label_from_url(std::string_view url) {
  const auto cut = url.rfind('/');
  return std::string(cut == std::string_view::npos ? url : url.substr(cut + 1));
}

// With old 1000 and fresh 2000 the result is (3000 + 2000) / 4 = 1250. Both the tripling and the
// sum are clamped before they can wrap around.
std::uint64_t smoothed_speed(std::uint64_t old_speed, std::uint64_t fresh) {
  if (old_speed == 0) return fresh;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t triple = old_speed > kMax / 3 ? kMax : old_speed * 3;
  const std::uint64_t sum = triple > kMax - fresh ? kMax : triple + fresh;
  return sum / 4;
}

void push_state_throttled(DownloadsState& state, DownloadsEnv& env, bool force) {
  if (!force && state.last_push) {
    const base::MonotonicTime now = env.clock.monotonic();
    // A clock reading before the last push counts as too early. A skipped push is not queued: the
    // change stays in the list and goes out with the next push.
    if (now < *state.last_push || now - *state.last_push < kPushEvery) return;
  }
  push_now(state, env);
}

void on_download_started(DownloadsState& state, DownloadsEnv& env, const DownloadStarted& e) {
  state.list.push_back(new_entry(e.id, e.url, e.path, e.tab, kProgress, env.clock));
  show_bubble(state, env, e.id);
  push_now(state, env);
  env.host.save(state.list);
}

void on_download_blocked(DownloadsState& state, DownloadsEnv& env, const DownloadBlocked& e) {
  // An entry already known by this id is turned into a blocked one in place, so the list does not
  // show it twice.
  if (DlEntry* d = find_entry(state, e.id)) {
    d->state = std::string(kBlocked);
    d->speed = 0;
    d->reason = e.reason;
  } else {
    DlEntry entry = new_entry(e.id, e.url, e.path, e.tab, kBlocked, env.clock);
    entry.reason = e.reason;
    state.list.push_back(std::move(entry));
  }
  show_bubble(state, env, e.id);
  push_now(state, env);
}

void on_download_state(DownloadsState& state, DownloadsEnv& env, const DownloadState& e) {
  DlEntry* d = find_entry(state, e.id);
  if (!d) return push_state_throttled(state, env, false);
  // Copied before the changes below, because the branches compare against the state the entry had
  // on arrival.
  const std::string old = d->state;
  d->bytes = e.bytes;
  d->total = e.total;
  // A zero speed leaves the last figure standing instead of pulling the average down.
  if (e.speed != 0) d->speed = smoothed_speed(d->speed, e.speed);
  bool save = false;
  bool ended = false;
  if (e.state == kPaused) {
    if (old != kBlocked) d->state = std::string(kPaused);
    d->speed = 0;
    save = old != kPaused;
  } else if (e.state == kCanceled || e.state == kInterrupted || e.state == kCompleted) {
    if (e.state == kCompleted && e.total >= 1) d->bytes = static_cast<std::uint64_t>(e.total);
    // The note is taken only for an interruption, and taking it removes it, so it is read once
    // here.
    if (auto reason = e.state == kInterrupted ? take_interruption(e.id) : std::nullopt; reason && *reason != d->reason) {
      d->reason = std::move(*reason);
      save = true;
    }
    // finish stands first in the condition because it must run even when `save` is already true.
    save = finish(*d, e.state, env) || save;
    ended = true;
  } else if (!is_end_state(old) && old != kPaused && old != kBlocked) {
    // A late progress report does not revive an ended, paused or blocked entry; those states are
    // left by other routes.
    d->state = std::string(kProgress);
  }
  if (save) env.host.save(state.list);
  push_state_throttled(state, env, ended);
}

void apply_download_event(DownloadsState& state, DownloadsEnv& env, const DownloadEvent& e) {
  if (const auto* s = std::get_if<DownloadStarted>(&e)) on_download_started(state, env, *s);
  else if (const auto* b = std::get_if<DownloadBlocked>(&e)) on_download_blocked(state, env, *b);
  else on_download_state(state, env, std::get<DownloadState>(e));
}

}  // namespace lumra::downloads
