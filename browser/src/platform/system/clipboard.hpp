#pragma once

#include <optional>
#include <string>

namespace lumra::platform::system {

// The desktop clipboard's text, on the main thread. A read may run a nested
// main loop (the owner of the selection answers asynchronously); events are
// held back meanwhile (see NestedLoopGuard).
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // None when the clipboard holds no text, or an empty one. Long texts are
  // cut at kClipboardMaxChars characters; ill-formed UTF-8 is repaired.
  [[nodiscard]] virtual std::optional<std::string> read_text() = 0;
  // False for the empty text (the clipboard is left alone) and when the
  // clipboard did not take the text.
  [[nodiscard]] virtual bool write_text(const std::string& text) = 0;
};

inline constexpr std::size_t kClipboardMaxChars = 1'048'576;

}  // namespace lumra::platform::system
