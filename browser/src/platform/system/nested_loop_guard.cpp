#include "platform/system/nested_loop_guard.hpp"

namespace lumra::platform::system {

namespace {

// Main-thread state: the hooks and the number of open nested loops.
NestedLoopHooks& hooks() {
  static NestedLoopHooks value;
  return value;
}
int depth = 0;

}  // namespace

void set_nested_loop_hooks(NestedLoopHooks value) { hooks() = std::move(value); }

int nested_loop_depth() { return depth; }

NestedLoopGuard::NestedLoopGuard() {
  if (depth++ == 0 && hooks().hold) hooks().hold();
}

NestedLoopGuard::~NestedLoopGuard() {
  // Lowered first, so a release hook that opens another dialog holds again.
  if (--depth == 0 && hooks().release) hooks().release();
}

}  // namespace lumra::platform::system
