/*
 * Turns the program's arguments into a CommandLine; the disk is asked only whether a plain
 * argument names a file. parse_command_line looks for the clean-up option first, then walks the
 * arguments once and hands whatever is no option to cli_address, which tries accept_cli_url before
 * it tries a path. The profile is settled after the walk, so the order of the options does not
 * matter.
 */
#include "main/command_line.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "platform/system/file_uri.hpp"
#include "storage/profile_paths.hpp"

namespace lumra::entry {
namespace {

constexpr std::string_view kCleanupOption = "--cleanup-guest";
constexpr std::string_view kGuestOption = "--guest";
constexpr std::string_view kPrivateTorOption = "--private-tor";
constexpr std::string_view kProfileOption = "--profile";
constexpr std::array<std::string_view, 4> kAddressPrefixes = {"https://", "http://", "lumra://", "file://"};

}  // namespace

std::optional<std::string> accept_cli_url(std::string_view argument) {
  const std::string_view trimmed = base::trim(argument);
  for (std::string_view prefix : kAddressPrefixes) {
    if (trimmed.starts_with(prefix)) return std::string(trimmed);
  }
  return std::nullopt;
}

std::optional<std::string> cli_address(std::string_view argument, const std::filesystem::path& cwd) {
  if (auto address = accept_cli_url(argument)) return address;
  // Options look like names: "--guest" as a file in the folder is still the option.
  if (argument.empty() || argument.starts_with("--")) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path given{std::string(argument)};
  const std::filesystem::path base = cwd.empty() ? std::filesystem::current_path(ec) : cwd;
  if (ec) return std::nullopt;
  // Resolves links and "..": "../a.html" with `cwd` "/home/u/docs" becomes "/home/u/a.html". A
  // missing tail is no error here, so the next test is what drops names that do not exist, and
  // folders too.
  const std::filesystem::path full = std::filesystem::weakly_canonical(base / given, ec);
  if (ec || !std::filesystem::is_regular_file(full, ec)) return std::nullopt;
  return platform::system::file_uri(full);
}

CommandLine parse_command_line(std::span<const std::string> args, const std::filesystem::path& cwd) {
  CommandLine line;
  // The min keeps the start inside an empty list. The option wins wherever it stands after
  // args[0], even as the value of "--profile".
  const auto cleanup = std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), kCleanupOption);
  if (cleanup != args.end()) {
    line.cleanup_mode = true;
    if (cleanup + 1 != args.end()) line.cleanup_folder = *(cleanup + 1);
    return line;
  }

  // A last "--profile" without a value falls through to cli_address and is dropped there, like an
  // unknown "--" option; the id then keeps its default.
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
    } else if (auto address = cli_address(argument, cwd)) {
      line.addresses.push_back(std::move(*address));
    }
  }

  // Guest beats a given id: "--guest --profile work" ends with the id "guest", and an invalid id
  // is then not reported.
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
