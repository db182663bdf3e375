#include "main/engine_check.hpp"

#include "base/log.hpp"
#include "main/instance/engine_check.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace lumra::entry {

EngineCheck check_engine() {
  // The lines are logged by the check itself: the extension's place, and the
  // warning when the engine cannot be loaded. No GTK message box exists yet:
  // its text goes to the standard error stream.
  const bool found = instance::check_engine(
      instance::program_engine_search({platform::gtk::web_extension_dir()}),
      [](LogLevel level, std::string_view text) { write_log_line(level, text); },
      &instance::message_box_to_stderr);
  return EngineCheck{found, {}};
}

}  // namespace lumra::entry
