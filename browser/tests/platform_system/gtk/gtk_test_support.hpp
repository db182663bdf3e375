#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace lumra::testing {

// GTK once per process; false without a display.
inline bool gtk_ready() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

// Iterates the default main context until `done` holds or `limit` passes.
inline bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

}  // namespace lumra::testing
