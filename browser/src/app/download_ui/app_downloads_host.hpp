#pragma once

// The App as the downloads module's host: pushes, layout, status, the saved
// list, tabs and the desktop.

#include "app/app.hpp"
#include "downloads/downloads_state.hpp"

namespace lumra::app::download_ui {

class AppDownloadsHost final : public lumra::downloads::DownloadsHost {
 public:
  explicit AppDownloadsHost(App& app) : app_(app) {}

  void push() override;
  void relayout() override;
  void set_status(std::string text) override;
  void save(const std::vector<DlEntry>& list) override;
  bool navigate_active_tab(const std::string& url) override;
  void open_in_new_tab(const std::string& url) override;
  [[nodiscard]] platform::Status open_file(const std::filesystem::path& file) override;
  [[nodiscard]] platform::Status show_in_folder(const std::filesystem::path& file) override;
  [[nodiscard]] platform::Status open_folder(const std::filesystem::path& folder) override;

 private:
  App& app_;
};

}  // namespace lumra::app::download_ui
