#pragma once

// Why a download stopped, handed from the engine's handler (which sees the
// failure) to the download list (which shows it); both run on the main
// thread. The report itself carries the state only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/download_failure.hpp"

namespace lumra::downloads {

// The row's text for a failure. A failure to write the file is told apart by
// looking at the folder and the engine's text: a full disk and a folder
// without write access each get their own.
[[nodiscard]] std::string interrupt_reason_text(const platform::DownloadFailure& failure,
                                                const std::filesystem::path& file);

// Kept until the list takes it; a second note for an id replaces the first.
void note_interruption(std::uint64_t id, std::string reason);
[[nodiscard]] std::optional<std::string> take_interruption(std::uint64_t id);

}  // namespace lumra::downloads
