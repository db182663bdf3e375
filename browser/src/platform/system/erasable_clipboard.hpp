#pragma once

#include <optional>
#include <string>

#include "base/time.hpp"
#include "platform/system/clipboard.hpp"

namespace lumra::platform::system {

// A clipboard that can be emptied again. It takes back a secret copied to
// it (a password) once the secret's time is up, but only while the clipboard
// still holds it: what the user copied since stays.
class ErasableClipboard : public Clipboard {
 public:
  // Empties the clipboard, whoever filled it; false when it could not.
  [[nodiscard]] virtual bool clear() = 0;

  enum class TakeBack { none, waiting, cleared, replaced, failed };

  // `secret` was just copied; take it back at `due`. Replaces an earlier one.
  void take_back_at(std::string secret, base::MonotonicTime due);
  // Moves the pending take-back to `due` (tests shorten the wait).
  void move_take_back(base::MonotonicTime due);
  // Once the pending secret is due: empties the clipboard if it still
  // holds it (cleared), else leaves it (replaced); either way forgets it.
  [[nodiscard]] TakeBack take_back_due(base::MonotonicTime now);

 private:
  struct Pending {
    std::string secret;
    base::MonotonicTime due;
  };
  void forget();
  std::optional<Pending> pending_;
};

}  // namespace lumra::platform::system
