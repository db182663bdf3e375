/*
 * Hands tasks from many threads to one draining thread, running them outside the lock so that they
 * may push again.
 */
#include "platform/task_queue.hpp"

namespace lumra::platform {

TaskQueue::TaskQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

bool TaskQueue::push(Task task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
    // Three pushes before a drain cause one wake-up, not three.
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  // Outside the lock: the wake-up may run the drain on this very thread.
  if (wake && wake_) wake_();
  return true;
}

std::size_t TaskQueue::drain() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    wake_pending_ = false;
  }
  for (auto& task : batch) task();
  return batch.size();
}

void TaskQueue::close() {
  // Declared before the lock so that it is destroyed after the unlock; a dropped task's destructor
  // may then use the queue.
  std::deque<Task> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);
}

bool TaskQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace lumra::platform
