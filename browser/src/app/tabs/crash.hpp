#pragma once

// What a tab or a split pane does when its page process goes away. A crash
// is met with one reload; a second crash within a minute means the page
// crashes its process as it loads, so the tab shows the page as unavailable
// instead of reloading it for ever. A process the engine ended for its memory
// or on request is never reloaded by itself.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/time.hpp"
#include "platform/web_view.hpp"

namespace lumra::app::tabs {

struct Tab;

// The failure kinds a process-failure event carries. Only a crash reloads.
inline constexpr std::uint32_t kProcessCrashed = 1;
inline constexpr std::uint32_t kProcessOutOfMemory = 2;
inline constexpr std::uint32_t kProcessTerminated = 4;

// Two crashes closer than this are one page that cannot load.
inline constexpr std::chrono::seconds kCrashRepeatWindow{60};

inline constexpr const char* kPageUnavailableTitle = "Страница недоступна";

[[nodiscard]] std::uint32_t process_failure_kind(platform::ProcessFailure failure);

enum class CrashAnswer { reload, give_up };

// The answer to a failure of `kind` at `now`, given the time of the previous
// crash of the same view (updated here).
[[nodiscard]] CrashAnswer answer_process_failure(std::optional<base::MonotonicTime>& last_crash, std::uint32_t kind,
                                                 base::MonotonicTime now);

// Applies the answer to the tab (or its right pane when `pane`): the page
// loaded again, or loading stopped and the title "Страница недоступна".
// `heading` is the address the view showed or was loading when it failed.
// `tab` may be null (closed meanwhile). Returns the status-line text.
[[nodiscard]] std::string on_process_failed(Tab* tab, bool pane, std::uint32_t kind, base::MonotonicTime now,
                                            const std::string& heading);

}  // namespace lumra::app::tabs
