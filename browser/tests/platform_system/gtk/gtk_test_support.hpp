#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "support/private_display.hpp"

namespace lumra::testing {

// GTK once per process, on an X server of its own: the clipboard is the
// display's, and a test clearing it on a shared one emptied another's that
// ran beside it. The session bus started for that display ends with it when
// the process exits; the connection then must not end the process with it.
// False without a display.
inline bool gtk_ready() {
  static const bool ready = [] {
    PrivateDisplay::use();
    if (!gtk_init_check(nullptr, nullptr)) return false;
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
      g_dbus_connection_set_exit_on_close(bus, FALSE);  // held for the process's life
    return true;
  }();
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
