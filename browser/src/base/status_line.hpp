#pragma once

#include <string>
#include <string_view>

namespace lumra::base {

// Adds a sentence to a status line, after a space when it holds one
// already: every notice of a moment shows, none hides another.
inline void append_sentence(std::string& text, std::string_view sentence) {
  if (sentence.empty()) return;
  if (!text.empty()) text += ' ';
  text += sentence;
}

}  // namespace lumra::base
