#include "main/single_instance.hpp"

#include "main/instance/message_box.hpp"
#include "main/message_box_gtk.hpp"
#include "main/instance/process_instance.hpp"
#include "main/instance/second_instance.hpp"
#include "storage/profiles.hpp"

namespace lumra::entry {

InstanceClaim acquire_instance(const std::filesystem::path& home, std::string_view profile_id, bool private_tor) {
  const instance::ProcessClaim claim = instance::claim_process_instance(home, profile_id, private_tor);
  return InstanceClaim{claim.first_instance, claim.socket};
}

bool hand_over_to_running_instance(const InstanceClaim& claim, const std::string& profile_id,
                                   const std::vector<std::string>& addresses) {
  // The entry writes the WARN line itself; the box falls back to the
  // standard error stream without a display.
  const instance::HandoffReply reply = instance::hand_over_to_running(
      {claim.socket, profile_id, storage::profile_display_name(profile_id), addresses}, {},
      &message_box_gtk);
  return reply.address_taken;
}

}  // namespace lumra::entry
