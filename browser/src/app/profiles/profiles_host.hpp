#pragma once

// What the profile commands need of the running program: where the data
// directory is, which profile this window runs, the store, the status text
// and push, which profiles run in another process, and starting this
// program again for another profile. The App binds it; tests record it.

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/profiles.hpp"
#include "storage/store.hpp"

namespace lumra::app::profiles {

// The panel's rows and the ids of the profiles open in another window.
struct PanelRows {
  std::vector<storage::ProfileEntry> list{};
  std::set<std::string> running{};
};

class ProfilesHost {
 public:
  virtual ~ProfilesHost() = default;

  [[nodiscard]] virtual std::filesystem::path data_dir() = 0;
  [[nodiscard]] virtual std::string running_id() = 0;
  [[nodiscard]] virtual bool is_guest() = 0;
  virtual storage::Store& store() = 0;
  virtual void save_store() = 0;
  virtual PanelRows& panel() = 0;
  virtual void set_status(std::string text) = 0;
  virtual void push() = 0;

  // Whether some process holds the profile's single-instance lock.
  [[nodiscard]] virtual bool is_running(const std::string& id) = 0;
  // Starts this program with `args` without waiting for it; none when its
  // own executable cannot be found.
  [[nodiscard]] virtual std::optional<std::expected<void, std::string>> start_self(
      const std::vector<std::string>& args) = 0;
};

}  // namespace lumra::app::profiles
