#pragma once

// Reading the files a profile keeps, with a ceiling that suits each, and
// setting a damaged one aside instead of writing over it. A profile folder
// can hold anything a crash, a full disk or another program left there: a
// link to a device, a pipe, a file of gigabytes. None of them may stall the
// start or eat the memory.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace lumra::base {

// "store.json" carries history and bookmarks in full while the database is
// not open; every other profile file is small.
inline constexpr std::size_t kStoreFileMaxBytes = std::size_t{64} << 20;
inline constexpr std::size_t kSmallFileMaxBytes = std::size_t{8} << 20;

struct FileReadFailure {
  enum class Kind {
    missing,      // nothing at the path
    not_regular,  // a folder, a device, a pipe, a socket
    too_large,    // longer than the ceiling
    unreadable,   // the system refused the open or a read
  };
  Kind kind = Kind::unreadable;
  std::string message;  // "store.json: not a regular file"
};

// Whether a link at the path itself is followed or refused (unreadable).
enum class LinkPolicy { follow, refuse };

// The whole content of the regular file at `path` (links are followed to it
// unless refused), never more than `max_bytes`: the size is checked before
// the read and again while reading, so a file that grows meanwhile is
// refused too.
[[nodiscard]] std::expected<std::string, FileReadFailure> read_bounded_file(const std::filesystem::path& path,
                                                                            std::size_t max_bytes,
                                                                            LinkPolicy links = LinkPolicy::follow);

// The name a damaged file is kept under: `path` + ".broken", then
// ".broken-2", ".broken-3", ... so an earlier copy is never replaced.
[[nodiscard]] std::filesystem::path broken_copy_name(const std::filesystem::path& path);

// Renames the file (or the link) at `path` to broken_copy_name(path) and
// returns the new path; the system's error text when the rename fails.
[[nodiscard]] std::expected<std::filesystem::path, std::string> set_aside_broken(const std::filesystem::path& path);

// set_aside_broken with the one ERROR line a damaged file gets: `what` (the
// file and why it is damaged), then where it now lies or why it could not be
// moved. The new path when the move worked.
std::optional<std::filesystem::path> set_aside_logged(const std::filesystem::path& path, const std::string& what);

}  // namespace lumra::base
