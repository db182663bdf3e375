#pragma once

// What a backend knows of a download beyond its state: why it failed and
// how much room its file name needs. A DownloadControl whose engine tells
// these implements this too; the core asks for it by dynamic_cast.

#include <cstddef>
#include <optional>
#include <string>

namespace lumra::platform {

enum class DownloadFailureKind { network, file, other };

struct DownloadFailure {
  DownloadFailureKind kind = DownloadFailureKind::other;
  std::string detail;  // the engine's own text, for the log only
};

class DownloadDetails {
 public:
  virtual ~DownloadDetails() = default;
  // Why the download stopped, once it failed (a user's cancel is none).
  [[nodiscard]] virtual std::optional<DownloadFailure> failure() const = 0;
  // Bytes the engine adds to the file's name while it writes (it renames
  // the file at the end); the name must leave room for them.
  [[nodiscard]] virtual std::size_t working_name_extra() const = 0;
};

}  // namespace lumra::platform
