#pragma once

// Which addresses are music services: their tabs may go through the music
// proxy and are never put to sleep.

#include <string_view>

namespace lumra::app::tabs {

// An http or https address (any case, trimmed) whose host, without port,
// trailing dots and a leading "www.", is a music service or lies below
// one; on the social network only its audio and music pages count, on the
// portal's main domains only its music pages.
[[nodiscard]] bool is_music_site(std::string_view address);

}  // namespace lumra::app::tabs
