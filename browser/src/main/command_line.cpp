#include "main/command_line.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::entry {
namespace {

constexpr std::string_view kCleanupOption = "--cleanup-guest";
constexpr std::string_view kGuestOption = "--guest";
constexpr std::string_view kPrivateTorOption = "--private-tor";
constexpr std::string_view kProfileOption = "--profile";
constexpr std::array<std::string_view, 3> kAddressPrefixes = {"https://", "http://", "lumra://"};

}  // namespace

std::optional<std::string> accept_cli_url(std::string_view argument) {
  const std::string_view trimmed = base::trim(argument);
  for (std::string_view prefix : kAddressPrefixes) {
    if (trimmed.starts_with(prefix)) return std::string(trimmed);
  }
  return std::nullopt;
}

CommandLine parse_command_line(std::span<const std::string> args) {
  CommandLine line;
  const auto cleanup = std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), kCleanupOption);
  if (cleanup != args.end()) {
    line.cleanup_mode = true;
    if (cleanup + 1 != args.end()) line.cleanup_folder = *(cleanup + 1);
    return line;
  }

  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument == kGuestOption) {
      line.guest = true;
    } else if (argument == kPrivateTorOption) {
      line.private_tor = true;
      line.guest = true;
    } else if (argument == kProfileOption && i + 1 < args.size()) {
      // The next argument is the id whatever it looks like.
      line.profile_id = args[++i];
    } else if (auto address = accept_cli_url(argument)) {
      line.addresses.push_back(std::move(*address));
    }
  }

  if (line.guest || line.profile_id == storage::kGuestProfile) {
    line.guest = true;
    line.profile_id = std::string(storage::kGuestProfile);
  } else if (!storage::profile_id_valid(line.profile_id)) {
    line.profile_id = std::string(storage::kDefaultProfile);
    line.invalid_profile = true;
  }
  return line;
}

}  // namespace lumra::entry
