#pragma once

// The download reports applied to the list on the main thread, and the
// throttled UI push that progress uses.

#include "downloads/download_events.hpp"
#include "downloads/downloads_state.hpp"

namespace lumra::downloads {

void on_download_started(DownloadsState& state, DownloadsEnv& env, const DownloadStarted& e);
void on_download_blocked(DownloadsState& state, DownloadsEnv& env, const DownloadBlocked& e);
void on_download_state(DownloadsState& state, DownloadsEnv& env, const DownloadState& e);
// One of the three, by the report's kind.
void apply_download_event(DownloadsState& state, DownloadsEnv& env, const DownloadEvent& e);

// Pushes unless the last download push was under 300 ms ago and `force` is off.
void push_state_throttled(DownloadsState& state, DownloadsEnv& env, bool force);

// The text after the address's last '/' (the whole text when it has none).
[[nodiscard]] std::string file_label_from_url(std::string_view url);

// The speed smoothed as (fresh + 3 × old) / 4, saturating; a first
// measurement is taken as it is.
[[nodiscard]] std::uint64_t smoothed_speed(std::uint64_t old_speed, std::uint64_t fresh);

}  // namespace lumra::downloads
