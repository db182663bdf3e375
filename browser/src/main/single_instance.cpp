#include "main/single_instance.hpp"

namespace lumra::entry {

InstanceClaim acquire_instance(std::string_view /*profile_id*/) { return InstanceClaim{.first_instance = true}; }

bool hand_over_to_running_instance(std::string_view /*profile_id*/, const std::optional<std::string>& /*address*/) {
  return false;
}

}  // namespace lumra::entry
