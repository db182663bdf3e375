#pragma once

#include <functional>

namespace lumra::platform::system {

// While a dialog or a clipboard read spins a nested main loop, the events
// that arrive must wait: handling them there would re-enter the handler that
// opened the dialog. The event loop installs these hooks once at start-up;
// `hold` is called when the outermost nested loop begins and `release` when
// it ends (the loop then applies what was held, in order).
struct NestedLoopHooks {
  std::function<void()> hold{};
  std::function<void()> release{};
};

// Main thread only. Replaces the hooks; empty hooks do nothing.
void set_nested_loop_hooks(NestedLoopHooks hooks);
// How many guards are alive now (0 outside any nested loop).
int nested_loop_depth();

// Scope of one nested loop. Guards nest; only the outermost calls the hooks.
class NestedLoopGuard {
 public:
  NestedLoopGuard();
  ~NestedLoopGuard();
  NestedLoopGuard(const NestedLoopGuard&) = delete;
  NestedLoopGuard& operator=(const NestedLoopGuard&) = delete;
};

}  // namespace lumra::platform::system
