#include "main/instance/process_instance.hpp"

#include <system_error>

#include "base/once_slot.hpp"
#include "main/instance/runtime_dir.hpp"

namespace lumra::instance {
namespace {

base::OnceSlot<InstanceLock>& lock_slot() {
  static base::OnceSlot<InstanceLock> slot;
  return slot;
}

// The lock beside the profile's data, held as long as the runtime folder's:
// a start that sees another runtime folder (no XDG_RUNTIME_DIR, another
// session's) still finds the running instance here, and the socket it
// recorded.
base::OnceSlot<InstanceLock>& home_lock_slot() {
  static base::OnceSlot<InstanceLock> slot;
  return slot;
}

std::optional<std::filesystem::path> runtime_dir() {
  auto dir = ensure_runtime_dir(runtime_dir_sources_from_env());
  if (!dir) return std::nullopt;
  return *dir;
}

}  // namespace

ProcessClaim claim_process_instance(const std::filesystem::path& home, std::string_view profile_id,
                                    bool private_tor) {
  ProcessClaim result;
  const std::string key = instance_key(home, profile_id, private_tor);
  // A guest's home is the shared temporary folder, where anyone may make
  // the file first: only a profile's own data folder holds this lock.
  InstanceClaim home_claim;
  if (profile_id != "guest" && !private_tor) {
    std::error_code ec;
    // Made here first, the data folder is the owner's alone, as when the
    // profile makes it; a failure shows in the claim.
    if (std::filesystem::create_directories(home, ec))
      std::filesystem::permissions(home, std::filesystem::perms::owner_all, ec);
    home_claim = claim_instance(home, key);
  }
  if (home_claim.role == InstanceRole::second) {
    result.first_instance = false;
    result.socket = recorded_text(home, key).value_or("");
    return result;
  }
  auto dir = ensure_runtime_dir(runtime_dir_sources_from_env());
  if (!dir) {
    result.error = dir.error();
    if (home_claim.lock) (void)home_lock_slot().set(std::move(*home_claim.lock));
    return result;
  }
  InstanceClaim claim = claim_instance(*dir, key);
  result.socket = socket_path_for(*dir, key);
  if (claim.role == InstanceRole::second) {
    result.first_instance = false;
    return result;
  }
  result.error = claim.error.empty() ? home_claim.error : claim.error;
  if (home_claim.lock) {
    (void)home_claim.lock->record(result.socket.string());
    (void)home_lock_slot().set(std::move(*home_claim.lock));
  }
  if (claim.lock) (void)lock_slot().set(std::move(*claim.lock));
  return result;
}

const InstanceLock* process_instance_lock() { return lock_slot().get(); }

bool profile_instance_running(const std::filesystem::path& home, std::string_view profile_id) {
  const auto running = [&](bool tor) {
    const std::string key = instance_key(home, profile_id, tor);
    if (!tor && profile_id != "guest" && instance_running(home, key)) return true;
    const auto dir = runtime_dir();
    return dir && instance_running(*dir, key);
  };
  return running(false) || (profile_id == "guest" && running(true));
}

bool other_guest_session_running(const std::filesystem::path& temp_dir, bool private_tor) {
  const auto dir = runtime_dir();
  return dir && instance_running(*dir, instance_key(temp_dir, "guest", !private_tor));
}

}  // namespace lumra::instance
