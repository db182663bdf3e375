#pragma once

// The guard against disguised programs: a decision from the proposed path,
// the address and the guard switch, with the one-time passes the user gave
// from the download panel.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lumra::downloads {

// Addresses (exact text) the user let through once; main thread only.
using AllowOnceSet = std::set<std::string, std::less<>>;

// The block reason for a name that hides a program, or none. The name is
// the proposed path's last component, or the address's last path segment
// when the path has none.
[[nodiscard]] std::optional<std::string> vet_download_name(std::string_view proposed_path, std::string_view url);

enum class Verdict {
  allow,
  allow_once,  // failed the test, but the user let this address through (now used up)
  block,       // held back until the user allows it once
};

struct VetDecision {
  Verdict verdict = Verdict::allow;
  std::string reason{};  // the failed test's reason (block and allow_once)
};

struct VetInput {
  std::string_view proposed_path;
  std::string_view url;
  bool guard = true;  // the download_guard setting
};

// With the guard off every download passes. A failed test consumes the
// address's one-time pass when there is one.
[[nodiscard]] VetDecision vet_download(const VetInput& input, AllowOnceSet& allow_once);

}  // namespace lumra::downloads
