#include "main/instance/process_instance.hpp"

#include "base/once_slot.hpp"
#include "main/instance/runtime_dir.hpp"

namespace lumra::instance {
namespace {

base::OnceSlot<InstanceLock>& lock_slot() {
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
  auto dir = ensure_runtime_dir(runtime_dir_sources_from_env());
  if (!dir) {
    result.error = dir.error();
    return result;
  }
  const std::string key = instance_key(home, profile_id, private_tor);
  InstanceClaim claim = claim_instance(*dir, key);
  result.socket = socket_path_for(*dir, key);
  if (claim.role == InstanceRole::second) {
    result.first_instance = false;
    return result;
  }
  result.error = claim.error;
  if (claim.lock) (void)lock_slot().set(std::move(*claim.lock));
  return result;
}

const InstanceLock* process_instance_lock() { return lock_slot().get(); }

bool profile_instance_running(const std::filesystem::path& home, std::string_view profile_id) {
  const auto dir = runtime_dir();
  if (!dir) return false;
  if (instance_running(*dir, instance_key(home, profile_id, false))) return true;
  return profile_id == "guest" && instance_running(*dir, instance_key(home, profile_id, true));
}

bool other_guest_session_running(const std::filesystem::path& temp_dir, bool private_tor) {
  const auto dir = runtime_dir();
  return dir && instance_running(*dir, instance_key(temp_dir, "guest", !private_tor));
}

}  // namespace lumra::instance
