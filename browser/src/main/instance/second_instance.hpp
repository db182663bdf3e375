#pragma once

// A start of a profile whose instance already runs: hand the first address
// over to that instance, let it show its window (or tell the user that the
// profile is open elsewhere), log it, and end.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main/instance/handoff_message.hpp"
#include "main/instance/log_sink.hpp"
#include "main/instance/message_box.hpp"

namespace lumra::instance {

// Sends one request and waits for the answer; on any failure (no socket, a
// silent or refusing peer) nothing was taken and no window was shown.
[[nodiscard]] HandoffReply send_handoff(const std::filesystem::path& socket,
                                        const std::optional<std::string>& address,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

struct SecondStart {
  std::filesystem::path socket;  // InstanceLock::socket_path of the running one
  std::string profile_id;
  std::string display_name;  // profile_display_name of the profile
  std::vector<std::string> addresses;  // every accepted address, in order
};

// The box shown when the running instance has no window to show.
[[nodiscard]] MessageBoxRequest already_running_box(const std::string& display_name);

// Hand-over, box when needed, and the WARN line. The caller then ends the
// process with status 0.
HandoffReply hand_over_to_running(const SecondStart& start, const LogSink& log, const MessageBoxFn& show);

}  // namespace lumra::instance
