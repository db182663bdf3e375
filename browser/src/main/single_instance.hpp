#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumra::entry {

// The per-profile single-instance claim: the first process
// started for a profile id owns it; a later start of the same id is a
// second instance and hands its address over.
struct InstanceClaim {
  bool first_instance = true;
};

// Seam for the lock file and Unix socket in the 0700 per-user runtime folder
// that decide first or second instance per profile id. Until that lands,
// every start counts as the first instance, which is also the answer when
// taking the claim fails altogether.
[[nodiscard]] InstanceClaim acquire_instance(std::string_view profile_id);

// Seam for the second instance's hand-over (send the first address to the
// running window over the socket, bring that window forward). Returns
// whether the address was handed over; with no running-instance transport
// yet, nothing is sent.
[[nodiscard]] bool hand_over_to_running_instance(std::string_view profile_id,
                                                 const std::optional<std::string>& address);

}  // namespace lumra::entry
