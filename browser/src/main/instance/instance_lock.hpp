#pragma once

// One running process per profile. The first process started for a key
// holds an exclusive lock on "<key>.lock" in the runtime folder for its whole
// life (the system drops it when the process ends, also on a crash); a later
// start finds the lock taken and hands its address over through the socket
// "<key>.sock" beside it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "main/instance/unique_fd.hpp"

namespace lumra::instance {

// The key of a profile's instance: "v1.<place>.<profile id>", where <place>
// is a short hash of `home`, the folder the session's data lives in (the
// data directory; for a guest session the temporary folder that holds guest
// folders). Two data directories hold two different profiles "default", and
// a start with one of them must never land in the window of the other.
// The private Tor session runs the guest profile but must never be reached
// by a plain guest start (its address would open without Tor), so its key
// ends in ".tor"; a full stop cannot occur in a profile id, so no profile
// can share it.
[[nodiscard]] std::string instance_key(const std::filesystem::path& home, std::string_view profile_id,
                                       bool private_tor);

// A held instance lock; the lock lasts as long as this value (or the process).
class InstanceLock {
 public:
  InstanceLock(UniqueFd fd, std::filesystem::path dir, std::string key)
      : fd_(std::move(fd)), dir_(std::move(dir)), key_(std::move(key)) {}

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }
  [[nodiscard]] const std::string& key() const { return key_; }
  [[nodiscard]] std::filesystem::path socket_path() const;
  // Puts `text` in the lock file (replacing what it held), for a later
  // start that finds the lock taken: the data folder's lock names the
  // running instance's socket this way.
  [[nodiscard]] bool record(std::string_view text) const;

 private:
  UniqueFd fd_;
  std::filesystem::path dir_;
  std::string key_;
};

enum class InstanceRole { first, second };

struct InstanceClaim {
  InstanceRole role = InstanceRole::first;
  // Held by a first instance. Absent when no lock could be made (the
  // folder or file failed): the process still runs as the first instance,
  // without a hand-over.
  std::optional<InstanceLock> lock;
  std::string error;  // why there is no lock
};

// Takes the lock for `key` in `dir` (the runtime folder) without waiting.
[[nodiscard]] InstanceClaim claim_instance(const std::filesystem::path& dir, std::string_view key);

// The hand-over socket of `key` in `dir`.
[[nodiscard]] std::filesystem::path socket_path_for(const std::filesystem::path& dir, std::string_view key);

// What the holder of `key`'s lock in `dir` put in it (InstanceLock::record);
// nothing when the file is missing or empty.
[[nodiscard]] std::optional<std::string> recorded_text(const std::filesystem::path& dir, std::string_view key);

// True when some process (this one included) holds the lock for `key`.
[[nodiscard]] bool instance_running(const std::filesystem::path& dir, std::string_view key);

}  // namespace lumra::instance
