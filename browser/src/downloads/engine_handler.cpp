/*
 * Builds the callback that answers the engine when a download begins. Each call runs
 * download_start on the path proposed for the suggested name and returns the chosen path, with an
 * observer attached if the outcome holds a watch.
 */
#include "downloads/engine_handler.hpp"

#include "base/time.hpp"
#include "downloads/download_path.hpp"

namespace lumra::downloads {
namespace {

class WatchObserver final : public platform::DownloadObserver {
 public:
  explicit WatchObserver(std::shared_ptr<DownloadWatch> watch) : watch_(std::move(watch)) {}
  void on_bytes_changed() override { watch_->on_bytes_changed(base::monotonic_now()); }
  void on_state_changed() override { watch_->on_state_changed(); }

 private:
  std::shared_ptr<DownloadWatch> watch_;
};

}  // namespace

platform::DownloadHandler engine_download_handler(std::shared_ptr<DownloadRuntime> runtime, StartContext context,
                                                  std::filesystem::path folder) {
  // The lambda owns its runtime share, context and folder, so it stays usable after this function
  // returns and can answer one download after another.
  return [runtime = std::move(runtime), context = std::move(context), folder = std::move(folder)](
             const std::string& url, const std::string& suggested_name,
             std::shared_ptr<platform::DownloadControl> control) {
    StartOutcome outcome = download_start(*runtime, context, {url, proposed_download_path(folder, suggested_name)},
                                          std::move(control), base::monotonic_now());
    platform::DownloadDecision decision;
    decision.path = std::move(outcome.path);
    // An outcome without a watch leaves the observer unset.
    if (outcome.watch) decision.observer = std::make_shared<WatchObserver>(std::move(outcome.watch));
    return decision;
  };
}

}  // namespace lumra::downloads
