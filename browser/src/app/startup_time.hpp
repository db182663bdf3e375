#pragma once

#include <chrono>
#include <cstdint>

#include "app/app.hpp"
#include "base/log_trace.hpp"

namespace lumra::app {

// Start-up is over: the loop takes over now. Keeps the whole milliseconds
// since the start of run, which the UI shows, and returns them.
inline std::uint64_t note_startup_done(App& app) {
  app.startup_ms = base::whole_ms_between(app.trace.start, std::chrono::steady_clock::now());
  return app.startup_ms;
}

}  // namespace lumra::app
