/*
 * Creates one fake for each service, gives it to the service set to own and keeps a typed pointer
 * to it, so a test can steer the same object the code under test calls.
 */
#include "platform/system/fake/fake_system.hpp"

namespace lumra::platform::system::fake {

namespace {

template <class Fake, class Interface>
Fake* install(std::unique_ptr<Interface>& slot) {
  auto fake = std::make_unique<Fake>();
  // Taken before the move below empties `fake`; the object itself stays where it is.
  Fake* raw = fake.get();
  slot = std::move(fake);
  return raw;
}

}  // namespace

FakeSystem make_fake_system() {
  FakeSystem fake;
  fake.clipboard = install<FakeClipboard>(fake.services.clipboard);
  fake.dialogs = install<FakeFileDialogs>(fake.services.dialogs);
  fake.processes = install<FakeProcesses>(fake.services.processes);
  fake.desktop = install<FakeDesktop>(fake.services.desktop);
  fake.figures = install<FakeFigures>(fake.services.figures);
  fake.confirmation = install<FakeConfirmation>(fake.services.confirmation);
  fake.random = install<FakeRandom>(fake.services.random);
  return fake;
}

}  // namespace lumra::platform::system::fake
