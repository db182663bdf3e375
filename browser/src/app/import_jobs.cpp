/*
 * Carries one import from its start to its result: start_import fills the running slot and starts
 * a detached thread, the thread posts ImportDone, and finish_import applies the outcome. The slot
 * doubles as the lock that refuses a second import and as the source of the progress text.
 */
#include "app/import_jobs.hpp"

#include <thread>

#include "app/ui_bridge/ui_bridge.hpp"

namespace lumra::app {

bool start_import(App& app, std::string label, ImportWork work) {
  auto& running = app.imports.running;
  if (running) {
    app.status = "Подожди: ещё идёт «" + running->label + "».";
    chrome::sync_chrome_ui(app);
    return false;
  }
  auto progress = std::make_shared<ImportProgress>();
  app.status = label + "…";
  running = RunningImport{std::move(label), progress};
  // The thread shares ownership of the counters, so they stay valid for it after finish_import
  // empties the slot.
  std::thread([proxy = app.proxy, progress, work = std::move(work)] {
    auto outcome = std::make_shared<imports::ImportOutcome>(work(*progress));
    (void)send_app_event(proxy, ImportDone{std::move(outcome)});
  }).detach();
  chrome::sync_chrome_ui(app);
  return true;
}

void finish_import(App& app, ImportDone& done) {
  app.imports.running.reset();
  if (done.outcome && done.outcome->apply) done.outcome->apply(app);
}

void show_import_progress(App& app) {
  auto& running = app.imports.running;
  if (!running) return;
  const std::uint64_t total = running->progress->total.load(std::memory_order_relaxed);
  const std::uint64_t done = running->progress->done.load(std::memory_order_relaxed);
  // A total of 0 means nothing is counted yet; an unchanged pair, say 50 of 200 twice, causes no
  // second push.
  if (total == 0 || running->shown == std::pair{done, total}) return;
  running->shown = {done, total};
  app.status = running->label + ": " + std::to_string(done) + " из " + std::to_string(total) + "…";
  chrome::sync_chrome_ui(app);
}

}  // namespace lumra::app
