#pragma once

// The per-user runtime folder that holds the single-instance locks and the
// hand-over sockets: "$XDG_RUNTIME_DIR/lumra", or, without a usable runtime
// directory, "lumra-<uid>" in the temporary folder. Either way it is a real
// folder (not a link) of mode 0700 owned by the user; anything else is
// refused, so no other user can plant or read a lock or socket there.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace lumra::instance {

struct RuntimeDirSources {
  std::optional<std::string> xdg_runtime_dir;  // $XDG_RUNTIME_DIR
  std::filesystem::path temp_base;             // $TMPDIR, else /tmp
  uid_t uid = 0;                               // the effective user
};

[[nodiscard]] RuntimeDirSources runtime_dir_sources_from_env();

// Creates (when missing) and checks the folder; the error says why none
// could be had.
[[nodiscard]] std::expected<std::filesystem::path, std::string> ensure_runtime_dir(
    const RuntimeDirSources& sources);

// Creates `dir` with mode 0700 when missing, then insists that it is a
// folder owned by `uid`, narrowing its mode to 0700 if it was wider.
[[nodiscard]] std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir,
                                                                  uid_t uid);

}  // namespace lumra::instance
