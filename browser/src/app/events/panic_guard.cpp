#include "app/events/panic_guard.hpp"

namespace lumra::app {

void PanicGuard::record(std::exception_ptr error) noexcept {
  if (count_ < UINT32_MAX) ++count_;
  if (!report_) return;
  // A reporter that throws must not take the loop down with it.
  try {
    report_(std::move(error));
  } catch (...) {
  }
}

}  // namespace lumra::app
