/*
 * Turns a JSON message into a run of the real dispatcher with no App behind it. Each send() pairs
 * the tabs fixture's state with one TestEnv, and the dispatcher's effects end up in the tab list,
 * the host or the env's counters and lists. Tests set the env's values first, send, then read
 * them.
 */
#pragma once

// The dispatcher on the fake backend: the tabs fixture plus an environment
// that records settings, store saves, right-pane loads and the rescue list.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chrome/chrome_env.hpp"
#include "app/chrome/dispatch.hpp"
#include "app_tabs/tabs_fixture.hpp"

namespace lumra::app::chrome::test {

class TestEnv final : public ChromeEnv {
 public:
  storage::Store& store() override { return store_value; }
  void save_store() override { ++store_saves; }
  session::Rescue& rescue() override { return rescue_value; }
  // Answering clears the whole record: the tabs, the active index and the unanswered flag.
  void answer_rescue() override { rescue_value = {}; }
  void apply_setting(std::string_view key, std::string_view value) override {
    settings_applied.emplace_back(key, value);
  }
  void forget_warning_page() override { ++warnings_forgotten; }
  void navigate_right_pane(const std::string& address) override { pane_loads.push_back(address); }
  std::optional<std::string>& pending_address() override { return pending; }

  storage::Store store_value{};
  int store_saves = 0;
  session::Rescue rescue_value{};
  std::vector<std::pair<std::string, std::string>> settings_applied;
  int warnings_forgotten = 0;
  std::vector<std::string> pane_loads;
  std::optional<std::string> pending;
};

class ChromeFixture : public tabs::test::TabsFixture {
 protected:
  // The context is built anew for each message, but it refers to the same env, so records add up
  // over a test.
  void send(const std::string& message) {
    ChromeContext ctx{tabs(), env};
    handle_chrome_command(ctx, message);
  }
  // An index past the end throws instead of naming a wrong tab.
  std::string id_text(std::size_t index) const { return std::to_string(state.list.at(index).id); }
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& tab : state.list) out.push_back(tab.url);
    return out;
  }

  TestEnv env;
};

}  // namespace lumra::app::chrome::test
