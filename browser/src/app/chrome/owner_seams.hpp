#pragma once

// Operations of the Memory Saver and of mute that the tab rows call.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/chrome/chrome_env.hpp"
#include "app/chrome/command.hpp"

namespace lumra::app::chrome::seams {

// Operations of the Memory Saver and of mute that tab rows call.
void toggle_tab_mute(ChromeContext& ctx, std::uint64_t id);
void unload_inactive_tabs(ChromeContext& ctx);
[[nodiscard]] bool is_discardable(ChromeContext& ctx, std::size_t index);
[[nodiscard]] bool discard_tab(ChromeContext& ctx, std::size_t index);
[[nodiscard]] std::string keep_awake_reason(ChromeContext& ctx, std::size_t index);

}  // namespace lumra::app::chrome::seams
