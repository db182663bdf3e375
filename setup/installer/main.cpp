// lumra-setup: the installer and, as "uninstall" in the install folder, the
// uninstaller. With --yes it needs no display: messages go to stderr.

#include <cstdio>
#include <string>
#include <vector>

#include "payloads.hpp"
#include "platform/gtk/setup_window/setup_window.hpp"
#include "setup/engine_runtime.hpp"
#include "setup/installer.hpp"
#include "setup/processes.hpp"

int main(int argc, char** argv) {
  using namespace lumra::setup;
  namespace window = lumra::platform::gtk::setup_window;
  const std::vector<std::string> args(argv, argv + argc);
  const SetupOptions options = parse_setup_options(args);
  if (options.help) {
    // Before any window or file: asking for help changes nothing.
    std::fputs(setup_help_text(options.language).c_str(), stdout);
    return 0;
  }

  SetupContext context;
  context.env = SetupEnv::from_process();
  context.payloads = embedded_payloads();
  context.self = self_path().value_or(std::filesystem::path{});
  context.engine_present = [&] { return engine_library_present(library_search_dirs(context.env)); };
  context.launch = [](const std::filesystem::path& exe) { return launch_detached(exe); };

  const bool gui = !options.yes && window::init_gui(argc, argv);
  SetupUi ui;
  ui.message = [gui](const std::string& text) {
    if (gui) {
      window::show_message(text);
    } else {
      std::fprintf(stderr, "LUMRA: %s\n", text.c_str());
    }
  };
  if (gui) {
    ui.run_window = [&](SetupState& state) { return window::run_setup_window(state, context.env); };
  }
  return installer_main(args, context, ui);
}
