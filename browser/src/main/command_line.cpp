#include "main/command_line.hpp"

#include <algorithm>
#include <array>

#include "storage/profile_paths.hpp"

namespace lumra::entry {
namespace {

constexpr std::string_view kCleanupOption = "--cleanup-guest";
constexpr std::string_view kGuestOption = "--guest";
constexpr std::string_view kPrivateTorOption = "--private-tor";
constexpr std::string_view kProfileOption = "--profile";
constexpr std::array<std::string_view, 3> kAddressPrefixes = {"https://", "http://", "lumra://"};

// The White_Space property of Unicode.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Decodes one UTF-8 sequence; anything malformed (a stray continuation
// byte, a wrong length, an overlong form) decodes to U+FFFD, which is not
// white space, so broken bytes are never trimmed away.
char32_t decode(std::string_view sequence) {
  constexpr char32_t kInvalid = 0xFFFD;
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  const auto lead = static_cast<unsigned char>(sequence.front());
  if (sequence.size() == 1) return lead < 0x80 ? lead : kInvalid;
  if (lead < 0xC2 || sequence_length(lead) != sequence.size()) return kInvalid;
  char32_t value = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    const auto byte = static_cast<unsigned char>(sequence[i]);
    if ((byte & 0xC0) != 0x80) return kInvalid;
    value = (value << 6) | (byte & 0x3F);
  }
  return value < kSmallest[sequence.size()] ? kInvalid : value;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text.front())), text.size());
    if (!is_unicode_space(decode(text.substr(0, length)))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_unicode_space(decode(text.substr(start)))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::optional<std::string> accept_cli_url(std::string_view argument) {
  const std::string_view trimmed = trim_unicode_space(argument);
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
