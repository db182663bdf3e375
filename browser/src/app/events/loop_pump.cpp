/*
 * Steps queued events through the driver until none remain, 64 are done or it exits.
 */
#include "app/events/loop_pump.hpp"

namespace lumra::app {

LoopFlow LoopPump::drain() {
  if (draining_) return driver_.flow();
  draining_ = true;
  LoopFlow flow = driver_.flow();
  for (std::size_t n = 0; !std::holds_alternative<ExitLoop>(flow); ++n) {
    if (n == kDrainBatch) {
      // Only an empty take() disarms the wake-up, so without this call later posts would wake
      // nobody.
      queue_->request_wake();
      break;
    }
    std::optional<AppEvent> event = queue_->take();
    if (!event) break;
    flow = driver_.on_app_event(std::move(*event));
  }
  if (std::holds_alternative<ExitLoop>(flow)) queue_->close();
  draining_ = false;
  return flow;
}

}  // namespace lumra::app
