#include <gtk/gtk.h>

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
    for (auto& [id, timer] : timers_) g_source_remove(timer.source);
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
    auto* ticket = new Ticket{this, id};
    guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(delay.count(), 0)),
                                      &GtkLoop::fire_timer, ticket, [](gpointer t) { delete static_cast<Ticket*>(t); });
    timers_.emplace(id, Timer{source, std::move(fire)});
    return id;
  }

  void cancel_timer(TimerId id) override {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    g_source_remove(it->second.source);
    timers_.erase(it);
  }

 private:
  struct Timer {
    guint source;
    std::function<void()> fire;
  };
  struct Ticket {
    GtkLoop* loop;
    TimerId id;
  };

  static gboolean fire_timer(gpointer data) {
    auto* ticket = static_cast<Ticket*>(data);
    auto& timers = ticket->loop->timers_;
    auto it = timers.find(ticket->id);
    if (it != timers.end()) {
      auto fire = std::move(it->second.fire);
      timers.erase(it);
      fire();
    }
    return G_SOURCE_REMOVE;
  }

  std::shared_ptr<TaskQueue> queue_;
  std::map<TimerId, Timer> timers_;
  TimerId next_timer_ = 1;
  bool running_ = false;
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<EventLoop> create_loop() { return std::make_unique<GtkLoop>(); }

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
