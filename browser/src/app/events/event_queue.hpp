#pragma once

// The event loop's own multi-producer channel. Any thread posts through an
// EventProxy; the main thread takes events one at a time. A post after the
// loop has closed the queue fails at once and hands the event back.

#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/events/app_event.hpp"

namespace lumra::app {

class EventQueue {
 public:
  // `wake` asks the platform loop to come and drain the queue; it may be
  // called from any thread and must not run the drain itself.
  explicit EventQueue(std::function<void()> wake);

  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Queues the event and wakes the loop unless a wake-up is already on its
  // way. Returns the event when the queue is closed.
  [[nodiscard]] std::expected<void, AppEvent> post(AppEvent event);

  // The oldest event, or nothing when the queue is empty. An empty result
  // also re-arms the wake-up, so the next post wakes the loop again.
  [[nodiscard]] std::optional<AppEvent> take();

  // For a drain that stopped early with events left: wake once more.
  void request_wake();

  // Refuses every later post and drops what is queued.
  void close();

  [[nodiscard]] bool closed() const;
  [[nodiscard]] std::size_t size() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::deque<AppEvent> events_;
  bool wake_armed_ = false;  // a wake-up was asked for and not yet drained
  bool closed_ = false;
};

// The handle producers keep: cheap to copy, safe to use from any thread, and
// harmless after the loop has ended.
class EventProxy {
 public:
  EventProxy() = default;
  explicit EventProxy(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}

  [[nodiscard]] std::expected<void, AppEvent> send(AppEvent event) const;

 private:
  std::shared_ptr<EventQueue> queue_;
};

// The one way for any thread to give the main thread an AppEvent. On failure
// (the loop no longer exists) the event comes back; callers drop it.
[[nodiscard]] inline std::expected<void, AppEvent> send_app_event(const EventProxy& proxy,
                                                                  AppEvent event) {
  return proxy.send(std::move(event));
}

}  // namespace lumra::app
