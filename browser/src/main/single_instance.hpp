#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace lumra::entry {

// The per-profile single-instance claim: the first process started for a
// profile id holds a lock in the user's private runtime folder for its whole
// life; a later start of the same id is a second instance and hands its
// address over through the socket beside the lock. The private Tor session
// has a claim of its own, so a plain guest start never reaches it. When no
// lock can be had at all, the process counts as the first instance.
struct InstanceClaim {
  bool first_instance = true;
  std::filesystem::path socket;  // the running instance's hand-over socket
};

// `home` is the data directory, or for a guest session the temporary folder:
// the same profile name in two data directories is two profiles.
[[nodiscard]] InstanceClaim acquire_instance(const std::filesystem::path& home, std::string_view profile_id,
                                             bool private_tor);

// The second instance's hand-over: sends the first address to the running
// instance, which opens it and shows its window; when it has no window to
// show, the user is told in a message box. Returns whether the address was
// taken.
[[nodiscard]] bool hand_over_to_running_instance(const InstanceClaim& claim, const std::string& profile_id,
                                                 const std::vector<std::string>& addresses);

}  // namespace lumra::entry
