#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lumra::platform {

using Task = std::function<void()>;

// The queue behind `LoopProxy`: any thread pushes, the loop's thread drains.
// Tasks from one thread run in the order pushed. After `close` every push
// fails at once, so a worker never blocks on a loop that has ended.
class TaskQueue {
 public:
  // Called after a push that found the queue empty of pending wake-ups; the
  // backend makes its loop call `drain` soon on the loop's thread.
  explicit TaskQueue(std::function<void()> wake);

  [[nodiscard]] bool push(Task task);
  // Runs the tasks queued so far, in order; tasks pushed meanwhile run on the
  // next wake-up. Returns how many ran.
  std::size_t drain();
  void close();
  bool closed() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  bool closed_ = false;
  bool wake_pending_ = false;
};

// A copyable handle that any thread may hold to give the loop work.
class LoopProxy {
 public:
  LoopProxy() = default;
  explicit LoopProxy(std::shared_ptr<TaskQueue> queue) : queue_(std::move(queue)) {}

  // False when the loop has ended (or the proxy is empty); the task is dropped.
  [[nodiscard]] bool post(Task task) const { return queue_ && queue_->push(std::move(task)); }

 private:
  std::shared_ptr<TaskQueue> queue_;
};

}  // namespace lumra::platform
