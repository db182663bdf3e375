#pragma once

// The download list as the App holds it, and what the list and the panel
// need of the rest of the browser. The App implements DownloadsHost; tests
// use a recording one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/time.hpp"
#include "downloads/dl_entry.hpp"
#include "downloads/download_runtime.hpp"
#include "platform/status.hpp"

namespace lumra::downloads {

struct DownloadsState {
  std::vector<DlEntry> list;                    // oldest first
  std::optional<std::uint64_t> bubble;          // id shown in the notice strip
  std::optional<base::MonotonicTime> last_push; // of the last push a download caused
};

class DownloadsHost {
 public:
  virtual ~DownloadsHost() = default;
  // Sends the view model to the UI page.
  virtual void push() = 0;
  virtual void relayout() = 0;
  virtual void set_status(std::string text) = 0;
  // Writes "downloads.json" of the running profile (save_downloads).
  virtual void save(const std::vector<DlEntry>& list) = 0;
  // Loads the address in the active tab's live web view; false when there is none.
  virtual bool navigate_active_tab(const std::string& url) = 0;
  // Opens the address in a new active tab (not private, not pinned); the
  // download panel stays open when it was.
  virtual void open_in_new_tab(const std::string& url) = 0;
  // The file with its default application; the file manager with the file
  // selected; a folder in the file manager.
  [[nodiscard]] virtual platform::Status open_file(const std::filesystem::path& file) = 0;
  [[nodiscard]] virtual platform::Status show_in_folder(const std::filesystem::path& file) = 0;
  [[nodiscard]] virtual platform::Status open_folder(const std::filesystem::path& folder) = 0;
};

// What one list operation or panel action works with.
struct DownloadsEnv {
  DownloadsHost& host;
  DownloadRuntime& runtime;
  const base::Clock& clock;
  bool bubble_style = false;  // the download_style setting is "bubble"
};

}  // namespace lumra::downloads
