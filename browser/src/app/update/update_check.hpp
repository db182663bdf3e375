#pragma once

// The update check: asks the release feed for the latest release, reduces
// the answer to a ReleaseInfo and reports it as UpdateAvailable. It only
// reports; the browser never downloads or starts an installer by itself.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"

namespace lumra::app::update {

inline constexpr const char* kUserAgent = "LUMRA-updater";
inline constexpr std::chrono::seconds kTimeout{10};
inline constexpr std::size_t kMaxBody = 10'485'760;
inline constexpr std::size_t kNotesChars = 600;
// Release assets of LUMRA Setup for this platform start with this name.
inline constexpr std::string_view kInstallerPrefix = "lumra-setup";
// The tag and title are shown in the status line and the settings panel and
// travel with every push of the session: a feed cannot make them megabytes.
inline constexpr std::size_t kTagChars = 100;
inline constexpr std::size_t kNameChars = 200;

// "v1.4.0-beta" gives 1, 4, 0; pieces that are not plain numbers give 0.
[[nodiscard]] std::vector<std::uint64_t> parse_version(std::string_view text);
// True when `tag` names a higher version than the running one.
[[nodiscard]] bool is_newer_version(std::string_view tag, std::string_view running = "1.3.2");

// The release record of a feed answer's body, or the error text.
[[nodiscard]] std::expected<ReleaseInfo, std::string> parse_release(std::string_view body);

// Blocking: the feed request and its classification. Worker threads only.
[[nodiscard]] std::expected<ReleaseInfo, std::string> check_latest_release(const std::string& feed_url);

// Thread body: one check, one UpdateAvailable (dropped when the loop is gone).
void release_check_worker(EventProxy proxy, std::string feed_url);
// Starts release_check_worker on a thread of its own.
void start_release_check(App& app);

// The UI commands "checkUpdate" and "openUpdate".
void check_update_command(App& app);
void open_update_command(App& app);

// The view-model members updateChecking, updateText, updateNotes, updateReady.
struct UpdateView {
  bool checking = false;
  std::optional<std::string> text;
  std::string notes;
  bool ready = false;
};
[[nodiscard]] UpdateView update_view(const App& app);

}  // namespace lumra::app::update
