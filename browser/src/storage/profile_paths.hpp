#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumra::storage {

// Profile ids other than "default" and "guest": 1 to 60 bytes, each an ASCII
// letter, an ASCII digit, '-' or '_'.
[[nodiscard]] bool profile_id_valid(std::string_view id);

inline constexpr std::string_view kDefaultProfile = "default";
inline constexpr std::string_view kGuestProfile = "guest";
inline constexpr std::string_view kProfilesFolder = "profiles";
inline constexpr std::string_view kInvalidProfileFolder = "_invalid";
inline constexpr std::string_view kUnknownGuestFolder = "lumra-guest-unknown";

// GUEST_DIR: the guest session's temporary folder, set once by the entry in
// the first instance of a guest session. When set it stands in for the data
// directory for every per-profile file.
bool set_guest_dir(std::filesystem::path dir);
[[nodiscard]] std::optional<std::filesystem::path> guest_dir();

// DB_DIR: the running profile's folder, set once by the profile load before
// it opens the main database.
bool set_db_dir(std::filesystem::path dir);
[[nodiscard]] std::optional<std::filesystem::path> db_dir();

// Only for tests that need fresh slots inside one process.
void reset_profile_slots_for_testing();

// The roots a profile folder is found from.
struct ProfileRoots {
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> guest_dir;
  std::filesystem::path temp_dir;
};

// "default": the data directory; "guest": the guest folder (or the temp
// folder's "lumra-guest-unknown" when there is none); a valid id: its folder
// in the data directory's "profiles"; anything else: a WARN line and
// profiles/_invalid, so a mistyped id never touches another profile's data.
// Does not create the folder.
[[nodiscard]] std::filesystem::path profile_dir_for(std::string_view id, const ProfileRoots& roots);

// profile_dir_for with the process's roots (resolve_data_dir, GUEST_DIR).
[[nodiscard]] std::filesystem::path profile_dir(std::string_view id);

// DB_DIR, else GUEST_DIR, else the data directory.
[[nodiscard]] std::filesystem::path current_profile_dir();

// The calling thread's running profile id ("default" until the thread sets it).
[[nodiscard]] std::string current_profile_id();
void set_current_profile_id(std::string id);

// A text as a quoted literal for log lines: quotes, backslashes and control
// characters escaped, invalid UTF-8 bytes as \x.. .
[[nodiscard]] std::string quote_for_log(std::string_view text);

}  // namespace lumra::storage
