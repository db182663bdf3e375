#include "app/events/page_forwarder.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace lumra::app {
namespace {

// Page messages carry user input (clicks in page scripts); give their road a
// head start over other threads. Without the right to raise the priority the
// call fails and the thread runs at the normal one.
void raise_own_priority() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, tid, -5);
}

}  // namespace

void forward_ready_events(Receiver<AppEvent> receiver, EventProxy proxy) {
  while (std::optional<AppEvent> event = receiver.recv()) {
    (void)send_app_event(proxy, std::move(*event));
  }
}

std::thread start_page_forwarder(Receiver<AppEvent> receiver, EventProxy proxy) {
  return std::thread([receiver = std::move(receiver), proxy = std::move(proxy)]() mutable {
    raise_own_priority();
    forward_ready_events(std::move(receiver), std::move(proxy));
  });
}

}  // namespace lumra::app
