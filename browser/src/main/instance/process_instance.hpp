#pragma once

// The entry's view of the single instance: claim the profile for this
// process and keep the lock until the process ends, ask whether a profile
// is open anywhere, and find the running instance's socket for a hand-over.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "main/instance/instance_lock.hpp"

namespace lumra::instance {

struct ProcessClaim {
  bool first_instance = true;
  // The running instance's socket, for a second instance's hand-over.
  std::filesystem::path socket;
  // Why this first instance holds no lock (it then runs without hand-over).
  std::string error;
};

// Takes the lock of the profile (or of the private Tor session) in the
// user's runtime folder; `home` is the data directory, or for a guest
// session the temporary folder (see instance_key). A first instance keeps
// the lock for the life of the process (process_instance_lock); when no
// lock can be had at all the process counts as the first instance.
[[nodiscard]] ProcessClaim claim_process_instance(const std::filesystem::path& home, std::string_view profile_id,
                                                  bool private_tor);

// The lock this process holds, once claim_process_instance made it the
// first instance; the hand-over listener is started on it.
[[nodiscard]] const InstanceLock* process_instance_lock();

// True when some process (this one included) runs the profile of `home`.
// For "guest" either guest session counts.
[[nodiscard]] bool profile_instance_running(const std::filesystem::path& home, std::string_view profile_id);

// True when the other kind of guest session (plain guest beside a private
// Tor session, or the reverse) runs with the same temporary folder: its
// guest folder is then not a leftover and must not be swept away.
[[nodiscard]] bool other_guest_session_running(const std::filesystem::path& temp_dir, bool private_tor);

}  // namespace lumra::instance
