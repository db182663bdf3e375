#pragma once

// Binds the App to the event loop: the loop's handler calls the hub, the
// housekeeping pass and the run-end steps, and the main window's events
// enter the loop as guarded steps.

#include "app/app.hpp"
#include "app/events/app_loop.hpp"
#include "app/events/loop_handler.hpp"

namespace lumra::app {

class AppLoopHandler final : public LoopHandler {
 public:
  explicit AppLoopHandler(App& app) : app_(app) {}

  void handle_app_event(AppEvent event, LoopControl& loop) override;
  void housekeeping(LoopControl& loop) override;
  void relayout() override;
  void close_all_webviews() override;
  void finish_profile_run() override;
  [[nodiscard]] bool hides_pending() const override;

 private:
  App& app_;
};

// Routes the window's events into `loop`.
void connect_window_events(App& app, AppLoop& loop);

}  // namespace lumra::app
