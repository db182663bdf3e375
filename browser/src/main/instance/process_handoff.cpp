#include "main/instance/process_handoff.hpp"

#include <memory>
#include <mutex>
#include <optional>

#include "main/instance/handoff_bridge.hpp"
#include "main/instance/process_instance.hpp"

namespace lumra::instance {
namespace {

// What the listener thread hands its work to; empty until the start-up
// binds it.
struct Target {
  std::mutex mutex;
  std::optional<HandoffHandlers> handlers;
  std::shared_ptr<MainWindowSlot> window = std::make_shared<MainWindowSlot>();
  // Runs as long as the process; kept here, never in a released pointer, so
  // a leak checker still reaches it at exit.
  std::unique_ptr<HandoffListener> listener;
};

Target& target() {
  static Target* t = new Target();  // never freed: the listener may outlive every other object
  return *t;
}

std::optional<HandoffHandlers> current_handlers() {
  std::lock_guard lock(target().mutex);
  return target().handlers;
}

}  // namespace

std::expected<void, std::string> start_process_handoff(AddressFilter accept, LogSink log) {
  static std::once_flag once;
  std::expected<void, std::string> result;
  std::call_once(once, [&] {
    const InstanceLock* lock = process_instance_lock();
    if (!lock) return;
    HandoffHandlers forward;
    forward.present_window = [] {
      const auto handlers = current_handlers();
      return handlers && handlers->present_window();
    };
    forward.open_address = [](std::string url) {
      if (const auto handlers = current_handlers()) handlers->open_address(std::move(url));
    };
    auto started = HandoffListener::start(*lock, std::move(accept), std::move(forward),
                                          default_listener_options(std::move(log)));
    if (!started) {
      result = std::unexpected(started.error());
      return;
    }
    target().listener = std::move(*started);
  });
  return result;
}

void bind_handoff_target(app::EventProxy events, platform::LoopProxy main_thread, platform::Window* window) {
  Target& t = target();
  t.window->set(window);
  std::lock_guard lock(t.mutex);
  t.handlers = handoff_handlers(std::move(events), std::move(main_thread), t.window);
}

void unbind_handoff_window() { target().window->clear(); }

}  // namespace lumra::instance
