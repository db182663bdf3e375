#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include <algorithm>
#include <limits>
#include <map>

#include "platform/gtk/gtk_platform.hpp"

namespace lumra::platform::gtk {
namespace {

gboolean drain_queue(gpointer data) {
  auto* weak = static_cast<std::weak_ptr<TaskQueue>*>(data);
  if (auto queue = weak->lock()) queue->drain();
  return G_SOURCE_REMOVE;
}

void free_weak_queue(gpointer data) { delete static_cast<std::weak_ptr<TaskQueue>*>(data); }

// The main loop is GTK's own. Posts from any thread become one idle source
// per batch on the default context (g_idle_add is thread-safe and wakes it).
class GtkLoop final : public EventLoop {
 public:
  GtkLoop() {
    // The wake-up refers to the queue, never to `this`: a worker may post
    // while the loop is being destroyed.
    auto self = std::make_shared<std::weak_ptr<TaskQueue>>();
    queue_ = std::make_shared<TaskQueue>([self] {
      g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, new std::weak_ptr<TaskQueue>(*self), free_weak_queue);
    });
    *self = queue_;
  }
  ~GtkLoop() override {
    queue_->close();
    disarm();
  }

  void run() override {
    if (!quit_) {
      running_ = true;
      gtk_main();
      running_ = false;
    }
    queue_->close();
  }

  void quit() override {
    quit_ = true;
    if (running_) gtk_main_quit();
    queue_->close();
  }

  LoopProxy proxy() override { return LoopProxy(queue_); }

  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    TimerId id = next_timer_++;
    const auto due = std::chrono::steady_clock::now() + std::max(delay, std::chrono::milliseconds(0));
    timers_.emplace(Key{due, id}, std::move(fire));
    arm();
    return id;
  }

  void cancel_timer(TimerId id) override {
    auto it = std::find_if(timers_.begin(), timers_.end(), [id](const auto& t) { return t.first.id == id; });
    if (it == timers_.end()) return;
    timers_.erase(it);
    arm();
  }

 private:
  // Timers fire by deadline, ties in start order. GLib dispatches all ready
  // sources of one priority in the order they were added, so one source per
  // timer would run a late loop's overdue timers out of order: one source
  // waits for the earliest deadline instead.
  struct Key {
    std::chrono::steady_clock::time_point due;
    TimerId id;
    auto operator<=>(const Key&) const = default;
  };

  void arm() {
    if (timers_.empty()) {
      disarm();
      return;
    }
    const Key first = timers_.begin()->first;
    if (source_ != 0 && armed_for_ == first) return;
    disarm();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first.due - std::chrono::steady_clock::now());
    source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)),
                                 &GtkLoop::on_timeout, this, nullptr);
    armed_for_ = first;
  }

  void disarm() {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
  }

  static gboolean on_timeout(gpointer data) {
    auto* self = static_cast<GtkLoop*>(data);
    self->source_ = 0;  // removed by returning G_SOURCE_REMOVE
    self->fire_due();
    return G_SOURCE_REMOVE;
  }

  // Runs every timer due now, earliest first. A timer started by one of
  // them waits for the next round, so a zero-delay chain cannot starve the
  // loop; one cancelled by an earlier timer never runs.
  void fire_due() {
    const Key now{std::chrono::steady_clock::now(), std::numeric_limits<TimerId>::max()};
    const TimerId started_before = next_timer_;
    while (!timers_.empty() && !quit_) {
      auto it = std::find_if(timers_.begin(), timers_.end(),
                             [&](const auto& t) { return t.first.id < started_before; });
      if (it == timers_.end() || now < it->first) break;
      auto fire = std::move(it->second);
      timers_.erase(it);
      fire();
    }
    arm();
  }

  std::shared_ptr<TaskQueue> queue_;
  std::map<Key, std::function<void()>> timers_;
  guint source_ = 0;
  Key armed_for_{};
  TimerId next_timer_ = 1;
  bool running_ = false;
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<EventLoop> create_loop() { return std::make_unique<GtkLoop>(); }

void on_termination_signals(std::function<void()> handle) {
  // GLib turns the signal into a main-loop source, so `handle` runs on the
  // main thread like any other event. Kept for the process's life.
  static std::function<void()>* target = nullptr;
  if (target) {
    *target = std::move(handle);
    return;
  }
  target = new std::function<void()>(std::move(handle));
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(sig, [](gpointer) -> gboolean {
      if (*target) (*target)();
      return G_SOURCE_CONTINUE;
    }, nullptr);
  }
}

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // A timeout source makes sure the blocking iteration returns by the deadline.
  bool expired = false;
  guint guard = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
                                   [](gpointer flag) {
                                     *static_cast<bool*>(flag) = true;
                                     return G_SOURCE_REMOVE;
                                   },
                                   &expired, nullptr);
  while (!done() && !expired && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(guard);
  return done();
}

}  // namespace lumra::platform::gtk
