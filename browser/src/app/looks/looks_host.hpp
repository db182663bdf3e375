#pragma once

// What the look commands need of the running program: the store, the
// status text, the steps after a change, the native file dialogs and the
// clock. The App binds it to its members; tests record the calls.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/system/file_dialogs.hpp"
#include "storage/store.hpp"

namespace lumra::app::looks {

class LooksHost {
 public:
  virtual ~LooksHost() = default;

  // The running profile's store: its settings and saved looks.
  virtual storage::Store& store() = 0;
  virtual void set_status(std::string text) = 0;
  virtual void save() = 0;
  virtual void push() = 0;
  // The window and the web views take the colours of the settings.
  virtual void window_colours() = 0;
  virtual void relayout() = 0;

  // None: cancelled, or no dialog could be shown.
  [[nodiscard]] virtual std::optional<std::filesystem::path> open_file(
      const platform::system::OpenFileRequest& request) = 0;
  [[nodiscard]] virtual std::optional<std::filesystem::path> save_file(
      const platform::system::SaveFileRequest& request) = 0;
  [[nodiscard]] virtual std::int64_t unix_seconds() = 0;
};

}  // namespace lumra::app::looks
