/*
 * These fakes are steered and read through public fields: a test sets the answers beforehand and
 * afterwards looks at what was recorded. FakeControl passes each engine action through one helper
 * that records it and then accepts or refuses it, and RecordingHost does the same for launches.
 * EventLog supplies the callback that handlers post to. Nothing here locks, so a fake belongs to
 * one thread at a time.
 */
#pragma once

// Test doubles for the engine's download operations and for the App's side
// of the list and the panel.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "downloads/download_events.hpp"
#include "downloads/downloads_state.hpp"
#include "downloads/engine.hpp"
#include "platform/download_failure.hpp"

namespace lumra::downloads::testing {

// A live download whose answers the test sets; it records what was asked.
class FakeControl final : public DownloadControl, public platform::DownloadDetails {
 public:
  platform::Status cancel() override { return answer("cancel"); }
  platform::Status pause() override { return answer("pause"); }
  platform::Status resume() override { return answer("resume"); }
  EngineSnapshot snapshot() const override { return snap; }
  std::size_t working_name_extra() const override { return name_extra; }
  std::optional<platform::DownloadFailure> failure() const override { return failed; }
  // Just a refusal of kind unsupported means pausing is impossible. After an ordinary failure it
  // still counts as available.
  bool can_pause() const override {
    auto it = refuse.find("pause");
    return it == refuse.end() || it->second.kind != platform::PlatformError::Kind::unsupported;
  }

  // Actions do not change the snapshot: after cancel() the state stays as it was until the test
  // sets another.
  EngineSnapshot snap{};
  std::size_t name_extra = 0;
  std::optional<platform::DownloadFailure> failed;
  std::vector<std::string> calls;
  // Actions the engine refuses; "unsupported" ones report that kind.
  std::map<std::string, platform::PlatformError> refuse;

 private:
  platform::Status answer(const std::string& action) {
    // Recorded before the refusal is looked up, so calls also lists refused actions.
    calls.push_back(action);
    if (auto it = refuse.find(action); it != refuse.end()) return std::unexpected(it->second);
    return {};
  }
};

// Pause and resume as WebKitGTK has them: not at all.
inline std::shared_ptr<FakeControl> engine_without_pause() {
  auto c = std::make_shared<FakeControl>();
  c->refuse.emplace("pause", platform::PlatformError::not_supported("pause"));
  c->refuse.emplace("resume", platform::PlatformError::not_supported("resume"));
  return c;
}

class RecordingHost final : public DownloadsHost {
 public:
  void push() override { ++pushes; }
  void relayout() override { ++relayouts; }
  void set_status(std::string text) override { status = std::move(text); }
  void save(const std::vector<DlEntry>& list) override { saved.push_back(list); }
  bool navigate_active_tab(const std::string& url) override {
    // Without an active view the address is not recorded, and false tells the caller that nothing
    // was navigated.
    if (!has_active_view) return false;
    navigated.push_back(url);
    return true;
  }
  void open_in_new_tab(const std::string& url) override { new_tabs.push_back(url); }
  platform::Status open_file(const std::filesystem::path& file) override { return launch("open:" + file.string()); }
  platform::Status show_in_folder(const std::filesystem::path& file) override {
    return launch("show:" + file.string());
  }
  platform::Status open_folder(const std::filesystem::path& folder) override {
    return launch("folder:" + folder.string());
  }

  int pushes = 0;
  int relayouts = 0;
  // Holds the latest text only; nullopt means no status was ever set.
  std::optional<std::string> status;
  // One full copy of the list per save, with the newest last.
  std::vector<std::vector<DlEntry>> saved;
  bool has_active_view = true;
  std::vector<std::string> navigated;
  std::vector<std::string> new_tabs;
  std::vector<std::string> launched;
  bool launch_fails = false;

 private:
  platform::Status launch(std::string what) {
    // Unlike a refused engine action, a failed launch leaves no trace in launched.
    if (launch_fails) return std::unexpected(platform::PlatformError::failure("no file manager"));
    launched.push_back(std::move(what));
    return {};
  }
};

// Collects what a handler posts.
struct EventLog {
  std::vector<DownloadEvent> events;
  DownloadSend sender() {
    // The callback keeps a pointer to this log, so the log must outlive it and must not be moved.
    return [this](DownloadEvent e) { events.push_back(std::move(e)); };
  }
};

}  // namespace lumra::downloads::testing
