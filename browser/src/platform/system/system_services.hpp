#pragma once

#include <memory>

#include "platform/system/clipboard.hpp"
#include "platform/system/desktop.hpp"
#include "platform/system/file_dialogs.hpp"
#include "platform/system/processes.hpp"
#include "platform/system/secure_random.hpp"
#include "platform/system/system_figures.hpp"
#include "platform/system/user_confirmation.hpp"

namespace lumra::platform::system {

// Every system service the core uses outside the web views. The program gets
// the real set from the GTK backend (system/gtk), tests from system/fake.
struct SystemServices {
  std::unique_ptr<Clipboard> clipboard{};
  std::unique_ptr<FileDialogs> dialogs{};
  std::unique_ptr<Processes> processes{};
  std::unique_ptr<Desktop> desktop{};
  std::unique_ptr<SystemFigures> figures{};
  std::unique_ptr<UserConfirmation> confirmation{};
  std::unique_ptr<SecureRandom> random{};
};

}  // namespace lumra::platform::system
