#include "app/events/event_queue.hpp"

#include <utility>

namespace lumra::app {

EventQueue::EventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

// The event is queued before the wake-up is sent, so a drain that the wake-up
// starts always finds it: waking first could let the drain run too early and
// leave the event waiting for the next timer.
std::expected<void, AppEvent> EventQueue::post(AppEvent event) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(std::move(event));
    events_.push_back(std::move(event));
    if (!wake_armed_) wake = wake_armed_ = true;
  }
  // Outside the lock: a platform that runs the wake-up inline must not find
  // the queue locked.
  if (wake && wake_) wake_();
  return {};
}

std::optional<AppEvent> EventQueue::take() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) {
    wake_armed_ = false;
    return std::nullopt;
  }
  AppEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::request_wake() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    wake_armed_ = true;
  }
  if (wake_) wake_();
}

void EventQueue::close() {
  std::deque<AppEvent> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(events_);
  }
  // `dropped` dies here, outside the lock.
}

bool EventQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t EventQueue::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::expected<void, AppEvent> EventProxy::send(AppEvent event) const {
  if (!queue_) return std::unexpected(std::move(event));
  return queue_->post(std::move(event));
}

}  // namespace lumra::app
