/*
 * Builds the set of system services for the GTK platform and opens URIs in their default
 * application. create_system_services fills in each service once and passes the launcher here and
 * the D-Bus calls on as plain hooks, so the desktop and figures classes reach GTK and GIO through
 * functions alone.
 */
#include <gtk/gtk.h>

#include "platform/gtk/system/gtk_clipboard.hpp"
#include "platform/gtk/system/gtk_system.hpp"
#include "platform/gtk/system/native_file_dialogs.hpp"
#include "platform/system/linux_desktop.hpp"
#include "platform/system/linux_figures.hpp"
#include "platform/system/linux_processes.hpp"
#include "platform/system/os_random.hpp"

namespace lumra::platform::system::gtk {

Status launch_default_for_uri(const std::string& uri) {
  GdkDisplay* display = gdk_display_get_default();
  // The context carries the display to the started application; without a display the launch goes
  // ahead with none.
  GAppLaunchContext* context = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
  GError* error = nullptr;
  gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  if (context) g_object_unref(context);
  if (launched) return {};
  std::string text = error ? error->message : "no application";
  g_clear_error(&error);
  return std::unexpected(PlatformError::failure(text));
}

SystemServices create_system_services(PamOptions pam) {
  SystemServices services;
  services.clipboard = std::make_unique<SelectionClipboard>();
  services.dialogs = std::make_unique<NativeFileDialogs>();
  services.processes = std::make_unique<LinuxProcesses>();
  // The desktop service gets a process launcher of its own, separate from services.processes.
  services.desktop = std::make_unique<LinuxDesktop>(
      std::make_unique<LinuxProcesses>(),
      DesktopHooks{.open_uri = launch_default_for_uri, .show_item = file_manager_show_item});
  FigureSources sources;
  // Called without an argument, so each query uses the default limit of 1000 ms.
  sources.session_lock = [] { return logind_session_lock(); };
  services.figures = std::make_unique<LinuxFigures>(std::move(sources));
  services.confirmation = std::make_unique<PamConfirmation>(std::move(pam));
  services.random = std::make_unique<OsRandom>();
  return services;
}

}  // namespace lumra::platform::system::gtk
