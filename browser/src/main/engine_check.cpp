#include "main/engine_check.hpp"

#include "base/log.hpp"
#include "main/instance/engine_check.hpp"
#include "main/message_box_gtk.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace lumra::entry {

EngineCheck check_engine() {
  // The lines are logged by the check itself: the extension's place, and the
  // warning when the engine cannot be loaded. The box falls back to the
  // standard error stream without a display.
  const bool found = instance::check_engine(
      instance::program_engine_search({platform::gtk::web_extension_dir()}),
      [](LogLevel level, std::string_view text) { write_log_line(level, text); },
      &message_box_gtk);
  return EngineCheck{found, {}};
}

}  // namespace lumra::entry
