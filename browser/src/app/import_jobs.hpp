#pragma once

// Imports run on a thread of their own, so a large file never holds the
// window. The thread gets copies of what it needs, works, and posts one
// ImportDone whose step the hub then runs on the main thread: that step
// alone touches the App. Meanwhile the status line shows how far it got.
// One import runs at a time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/app.hpp"

namespace lumra::app {

// Written by the import's thread, read by the loop's timed jobs.
struct ImportProgress {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};

  void set(std::uint64_t d, std::uint64_t t) {
    total.store(t, std::memory_order_relaxed);
    done.store(d, std::memory_order_relaxed);
  }
};

// Brings the thread's result into the App, on the main thread.
using ImportStep = std::function<void(App&)>;

namespace imports {
struct ImportOutcome {
  ImportStep apply;
};
}  // namespace imports

using ImportWork = std::function<ImportStep(ImportProgress&)>;

// Starts `work` on its own thread and shows "{label}…" in the status line;
// when another import still runs, says so instead and returns false. Pushes.
bool start_import(App& app, std::string label, ImportWork work);

// The hub's part: the import has ended; its step runs.
void finish_import(App& app, ImportDone& done);

// The loop's timed jobs: "{label}: {done} из {total}…" while the counts move.
void show_import_progress(App& app);

}  // namespace lumra::app
