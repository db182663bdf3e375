#pragma once

// The interface for the one kind of dialog the start-up shows before any window
// exists. The GTK backend fills it with a real message box; without one the
// text goes to the standard error stream.

#include <functional>
#include <string>

namespace lumra::instance {

enum class MessageIcon { information, error };

struct MessageBoxRequest {
  std::string caption;
  std::string text;
  MessageIcon icon = MessageIcon::information;
};

// Blocks until the user has closed the box.
using MessageBoxFn = std::function<void(const MessageBoxRequest&)>;

// Writes "caption: text" to stderr; the fallback when no GUI is available.
void message_box_to_stderr(const MessageBoxRequest& request);

}  // namespace lumra::instance
