#pragma once

// Counts faults in a row inside the loop's handler. A fault (an exception
// escaping the handler) is caught, reported and counted; a clean run resets
// the count. The loop ends the run in order at the third fault in a row.

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace lumra::app {

inline constexpr std::uint32_t kPanicsToExit = 3;

class PanicGuard {
 public:
  // Called with each caught fault before it is counted (the panic hook's
  // report: message, location, backtrace).
  using Reporter = std::function<void(std::exception_ptr)>;

  explicit PanicGuard(Reporter report = {}) : report_(std::move(report)) {}

  // Runs `body`; true when it returned normally (the count is reset), false
  // when it threw (the count goes up by one). Never throws itself.
  template <class F>
  bool run(F&& body) noexcept {
    try {
      std::forward<F>(body)();
      count_ = 0;
      return true;
    } catch (...) {
      record(std::current_exception());
      return false;
    }
  }

  [[nodiscard]] std::uint32_t count() const { return count_; }
  [[nodiscard]] bool exhausted() const { return count_ >= kPanicsToExit; }

 private:
  void record(std::exception_ptr error) noexcept;

  Reporter report_;
  std::uint32_t count_ = 0;
};

}  // namespace lumra::app
