#pragma once

#include <functional>
#include <string_view>

#include "base/log.hpp"

namespace lumra::instance {

// Where this module's lines go: lumra::write_log_line in the program, a
// recorder in tests.
using LogSink = std::function<void(LogLevel, std::string_view)>;

}  // namespace lumra::instance
