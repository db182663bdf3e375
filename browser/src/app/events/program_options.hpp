#pragma once

// The loop options of the real program: the process log, and the panic
// hook's report for every fault the guard catches.

#include <exception>

#include "app/events/loop_driver.hpp"

namespace lumra::app {

// Writes the panic hook's two ERROR lines (message with location, then the
// backtrace) for a caught fault.
void report_panic_to_log(std::exception_ptr error) noexcept;

[[nodiscard]] LoopOptions program_loop_options();

}  // namespace lumra::app
