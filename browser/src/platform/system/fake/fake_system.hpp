#pragma once

#include "platform/system/fake/fake_desktop_services.hpp"
#include "platform/system/fake/fake_machine.hpp"
#include "platform/system/fake/fake_processes.hpp"
#include "platform/system/system_services.hpp"

namespace lumra::platform::system::fake {

// A whole set of fake services: `services` goes to the code under test, the
// typed pointers (owned by `services`) stay with the test.
struct FakeSystem {
  SystemServices services{};
  FakeClipboard* clipboard = nullptr;
  FakeFileDialogs* dialogs = nullptr;
  FakeProcesses* processes = nullptr;
  FakeDesktop* desktop = nullptr;
  FakeFigures* figures = nullptr;
  FakeConfirmation* confirmation = nullptr;
  FakeRandom* random = nullptr;
};

[[nodiscard]] FakeSystem make_fake_system();

}  // namespace lumra::platform::system::fake
