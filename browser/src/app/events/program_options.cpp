/*
 * Ties the event loop's options to the process-wide clock and log, and turns a fault caught by the
 * loop into a panic report.
 */
#include "app/events/program_options.hpp"

#include "base/log.hpp"
#include "base/log_panic.hpp"

namespace lumra::app {

void report_panic_to_log(std::exception_ptr error) noexcept {
  try {
    const base::PanicInfo info = base::describe_exception(std::move(error));
    // A fault without a location is still reported, under kUnknownLocation.
    base::panic_hook_body(info.message, info.location ? *info.location : base::kUnknownLocation);
  } catch (...) {
    // Reporting must never be what takes the loop down.
  }
}

LoopOptions program_loop_options() {
  return LoopOptions{&base::system_clock(),
                     [](LogLevel level, std::string_view text) { base::write_log_line(level, text); },
                     &report_panic_to_log};
}

}  // namespace lumra::app
