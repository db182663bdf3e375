#pragma once

// The download state that lives beside the App on the main thread: ids, the
// one-time passes of the guard, and the live downloads the panel controls.
// The engine's handlers and the panel reach it; nothing of it is saved.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "downloads/engine.hpp"
#include "downloads/vetting.hpp"

namespace lumra::downloads {

// Ids start at 1 and are never reused within a run.
class DownloadIds {
 public:
  [[nodiscard]] std::uint64_t take() { return next_.fetch_add(1); }
  // Keeps the larger of the next id and `at_least` (ids already in the list).
  void raise_to(std::uint64_t at_least);
  [[nodiscard]] std::uint64_t peek() const { return next_.load(); }

 private:
  std::atomic<std::uint64_t> next_{1};
};

struct LiveDownload {
  std::shared_ptr<DownloadControl> control;
  std::filesystem::path path;  // the file it writes
};

class LiveDownloads {
 public:
  // Replaces what was held under the id.
  void insert(std::uint64_t id, LiveDownload download);
  // Drops the id; nothing when it is absent.
  void forget(std::uint64_t id);
  // "pause", "resume" or "cancel" on a live id; true when the engine did it.
  // Any other action, an unknown id or a refusal (unsupported included): false.
  [[nodiscard]] bool control(std::uint64_t id, std::string_view action);
  // A live id whose engine can pause it.
  [[nodiscard]] bool can_pause(std::uint64_t id) const;
  [[nodiscard]] bool holds_path(const std::filesystem::path& path) const;
  [[nodiscard]] bool contains(std::uint64_t id) const { return ops_.contains(id); }
  [[nodiscard]] std::size_t size() const { return ops_.size(); }

 private:
  std::map<std::uint64_t, LiveDownload> ops_;
};

struct DownloadRuntime {
  DownloadIds ids;
  AllowOnceSet allow_once;
  LiveDownloads live;
};

}  // namespace lumra::downloads
