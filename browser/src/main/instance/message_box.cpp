/*
 * Prints caption and text to stderr without waiting for the user; the icon is ignored.
 */
#include "main/instance/message_box.hpp"

#include <cstdio>

namespace lumra::instance {

void message_box_to_stderr(const MessageBoxRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
}

}  // namespace lumra::instance
