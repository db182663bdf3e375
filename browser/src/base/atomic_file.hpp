#pragma once

// Whole-file reads and atomic writes. Every file the browser keeps is written
// through write_file_atomic: a temporary file beside the target, then a
// rename over it, so a reader sees the old content or the new, never a part.

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumra::base {

// How the temporary file beside the target is named.
enum class TempName {
  // The target's extension replaced by "tmp" ("store.json" -> "store.tmp");
  // a name without an extension gets ".tmp" appended ("run" -> "run.tmp").
  replace_extension,
  // ".tmp" appended to the whole name ("downloads.json" ->
  // "downloads.json.tmp"), for the side files that use that form.
  append,
  // The writer's process id and a count of its own ("lumra-sync.json" ->
  // "lumra-sync.json.4242-7.tmp"), for a file that several processes (other
  // profiles, other machines through a shared folder) write: one writer
  // never removes or renames another's half-written file.
  unique,
};

// The process that named a temporary file with TempName::unique; nothing
// for any other name.
[[nodiscard]] std::optional<pid_t> unique_temp_writer(std::string_view file_name);

struct AtomicWriteOptions {
  // Sync the file's data to the disk before the rename (and the folder entry
  // after it). The store and the profile list pass true, the session file
  // false.
  bool flush = true;
  // Permission bits of the new file, set from its creation on (no moment in
  // which the content is readable with wider rights). Secret files pass
  // 0600. Unset: 0666 less the process umask, like any new file.
  std::optional<mode_t> mode;
  TempName temp_name = TempName::replace_extension;

  // Chainable setters, since designated initializers that leave members out
  // trip -Wmissing-field-initializers:
  //   write_file_atomic(path, bytes, AtomicWriteOptions{}.with_mode(0600))
  [[nodiscard]] AtomicWriteOptions with_flush(bool on) const {
    AtomicWriteOptions o = *this;
    o.flush = on;
    return o;
  }
  [[nodiscard]] AtomicWriteOptions with_mode(mode_t bits) const {
    AtomicWriteOptions o = *this;
    o.mode = bits;
    return o;
  }
  [[nodiscard]] AtomicWriteOptions with_temp_name(TempName rule) const {
    AtomicWriteOptions o = *this;
    o.temp_name = rule;
    return o;
  }
};

// The temporary path write_file_atomic uses for `target`.
[[nodiscard]] std::filesystem::path atomic_temp_path(const std::filesystem::path& target,
                                                     TempName rule = TempName::replace_extension);

// Writes `bytes` to the temporary path, optionally syncs it, and renames it
// over `target`. On any failure the temporary file is removed, the target
// keeps its old content, and the error names the step's file and the system's
// reason ("store.tmp: No space left on device"). The target's folder must
// exist.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                                 std::string_view bytes,
                                                                 const AtomicWriteOptions& options = {});

// The whole content of a regular file (read_bounded_file with its failure as
// text). A file longer than `max_bytes` is an error ("file.json: file larger
// than N bytes") rather than a cut read, and leaves one WARN line in the log;
// a device or a pipe is refused. The limit has no default: every file has
// its own ceiling, chosen where it is read.
[[nodiscard]] std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                                std::size_t max_bytes);

// At most the last `max_bytes` of a regular file (all of a shorter one), for
// logs that another program keeps appending to.
[[nodiscard]] std::expected<std::string, std::string> read_file_tail(const std::filesystem::path& path,
                                                                     std::size_t max_bytes);

}  // namespace lumra::base
