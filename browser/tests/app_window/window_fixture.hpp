#pragma once

// An App on the fake backend with fake system services, and the ways a
// user reaches the window's features: UI commands, page messages, engine
// requests.

#include <string>

#include <nlohmann/json.hpp>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "platform/system/fake/fake_system.hpp"
#include "platform/view_extras/fake_view_extras.hpp"

namespace lumra::app::test {

class WindowFixture : public AppFixture {
 protected:
  void make_window_app(storage::Store store = storage::default_store()) {
    auto fake = platform::system::fake::make_fake_system();
    clipboard = fake.clipboard;
    AppOptions options;
    options.store = std::move(store);
    options.system = std::move(fake.services);
    make_app(std::move(options));
  }

  void command(const nlohmann::json& c) { commands::handle_chrome_command(app(), c.dump()); }

  // A message of the browser's own page script in a tab (it carries the
  // run's secret).
  void page_message(std::uint64_t tab_id, nlohmann::json body, const std::string& sender = "https://a.test/") {
    body["secret"] = app().protection.bridge_secret;
    chrome::page_ipc_dispatch(app(), tab_id, false, body.dump(), sender);
  }

  // Hands what the engine's handlers posted to the hub, as the loop does.
  void deliver_posted() {
    for (auto& e : posted()) handle_app_event(app(), std::move(e));
  }

  platform::fake::FakeViewExtras& extras() { return dynamic_cast<platform::fake::FakeViewExtras&>(platform::view_extras()); }

  // Scripts the UI page got since `from`, containing `needle`.
  std::vector<std::string> ui_scripts_with(const std::string& needle) {
    std::vector<std::string> out;
    for (const auto& s : ui_record().scripts)
      if (s.source.find(needle) != std::string::npos) out.push_back(s.source);
    return out;
  }

  std::size_t tab_index(std::uint64_t id) {
    for (std::size_t i = 0; i < app().tabs.list.size(); ++i)
      if (app().tabs.list[i].id == id) return i;
    return app().tabs.list.size();
  }

  platform::system::fake::FakeClipboard* clipboard = nullptr;
};

}  // namespace lumra::app::test
