#pragma once

#include <chrono>
#include <string>

#include "platform/system/pam_confirmation.hpp"
#include "platform/status.hpp"
#include "platform/system/system_figures.hpp"
#include "platform/system/system_services.hpp"

// Entry points of the GTK/GIO system services. No GTK type appears here.
namespace lumra::platform::system::gtk {

// Every service in its real form. GTK must be initialised first (the
// platform's gtk::init). Main thread.
[[nodiscard]] SystemServices create_system_services(PamOptions pam = {});

// logind's LockedHint of this process's session over the system bus;
// unknown when no bus or no logind answers within `limit`.
[[nodiscard]] SessionLock logind_session_lock(std::chrono::milliseconds limit = std::chrono::milliseconds(1000));
// The same question on the bus at `bus_address` (tests run their own bus).
[[nodiscard]] SessionLock logind_session_lock_at(const std::string& bus_address,
                                                 std::chrono::milliseconds limit = std::chrono::milliseconds(1000));

// The URI in its default application (GIO).
[[nodiscard]] Status launch_default_for_uri(const std::string& uri);
// org.freedesktop.FileManager1.ShowItems on the session bus.
[[nodiscard]] Status file_manager_show_item(const std::string& file_uri);

}  // namespace lumra::platform::system::gtk
