#pragma once

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace lumra::base {

// A process-wide slot written at most once and read from any thread without
// a lock: the first successful set wins, a later set is ignored. The value
// lives until the process ends (it is never freed, so a reader on another
// thread can never see it go away).
template <class T>
class OnceSlot {
 public:
  constexpr OnceSlot() = default;
  OnceSlot(const OnceSlot&) = delete;
  OnceSlot& operator=(const OnceSlot&) = delete;

  // True when this call stored the value.
  bool set(T value) {
    const T* fresh = new T(std::move(value));
    const T* expected = nullptr;
    if (cell_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
    delete fresh;
    return false;
  }

  // The stored value, or nullptr while the slot is unset.
  const T* get() const { return cell_.load(std::memory_order_acquire); }

  // Only for tests that need a fresh slot inside one process. The old value
  // is kept, since another thread may still hold a pointer; a list reached
  // from a static keeps it, so a leak checker does not take it for a leak.
  void reset_for_testing() {
    const T* old = cell_.exchange(nullptr, std::memory_order_acq_rel);
    if (old == nullptr) return;
    static std::mutex guard;
    static auto* retired = new std::vector<const T*>();
    std::lock_guard lock(guard);
    retired->push_back(old);
  }

 private:
  std::atomic<const T*> cell_{nullptr};
};

}  // namespace lumra::base
