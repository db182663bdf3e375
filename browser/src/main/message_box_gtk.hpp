#pragma once

// The start-up message boxes: a GTK box, or the standard error stream when
// there is no display.

#include "main/instance/message_box.hpp"

namespace lumra::entry {

void message_box_gtk(const instance::MessageBoxRequest& request);

}  // namespace lumra::entry
