#pragma once

// The built program on a private X display with a temporary data folder,
// and helpers that act on its UI page the way a user does: find an element
// by its data-testid, click it, type into it, wait until it shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/lumra_process.hpp"
#include "support/temp_dir.hpp"
#include "x_input.hpp"

namespace lumra::e2e {

using nlohmann::json;

class UiSession : public ::testing::Test {
 protected:
  void SetUp() override;
  // Prints the program's log after a failure.
  void TearDown() override;

  // Starts the program on this test's data folder and waits until its UI
  // page said it is ready.
  std::unique_ptr<testing::LumraProcess> start(std::vector<std::string> args = {});
  // Closes the window (answering a close confirmation) and waits for a clean exit.
  void finish(testing::LumraProcess& p);

  static json ask(testing::LumraProcess& p, const json& request);
  // Throws when the driver gives none (the program is gone).
  static json state(testing::LumraProcess& p);
  // Polls the driver state until `holds` is true for it.
  static json wait_state(testing::LumraProcess& p, const std::function<bool(const json&)>& holds);
  // The last real click on the UI page: where it went and what the page saw
  // of it, told when a state after it never comes.
  static inline std::string last_press{};
  // The same as a yes or no, for ASSERT_TRUE.
  static bool eventually(testing::LumraProcess& p, const std::function<bool(const json&)>& holds) {
    return holds(wait_state(p, holds));
  }
  // The value of a script run in the UI page.
  static json ui(testing::LumraProcess& p, const std::string& source);
  // Polls a script in the UI page until it returns true.
  static bool wait_ui(testing::LumraProcess& p, const std::string& condition);
  // The same two for the active tab's page (`target` "pane": its right pane).
  static json tab(testing::LumraProcess& p, const std::string& source, const std::string& target = "tab");
  // The active tab's record of a driver state.
  static json active_tab(const json& s) { return s["tabs"][s["active"].get<std::size_t>()]; }
  // Types `url` into the address bar with real clicks and keys, presses
  // Enter, and waits until the active tab carries `title`.
  void open_typed(testing::LumraProcess& p, const std::string& url, const std::string& title);
  // Types `text` into the address bar with real clicks and keys and presses
  // Enter once the field holds all of it.
  void type_address(testing::LumraProcess& p, const std::string& text);
  // As type_address, then waits until the active tab shows `text` loaded.
  void open_address(testing::LumraProcess& p, const std::string& text);
  // A real click at the middle of the element `selector` of the active
  // tab's page, once the page shows it.
  bool press_in_tab(testing::LumraProcess& p, const std::string& selector);
  // A UI command as the page would send it: for setting up what a test is
  // not about (a vault with a login, say), never for the feature under test.
  static void command(testing::LumraProcess& p, const json& c) { ask(p, {{"op", "command"}, {"text", c.dump()}}); }
  static bool wait_tab(testing::LumraProcess& p, const std::string& condition, const std::string& target = "tab");
  // The system's file dialog titled `title` answered with `file` by keys, as
  // a person who knows the path does: in the save dialog the name field
  // takes the whole path, in the open dialog (`open`) Ctrl+L brings the
  // location field first. Returns once the dialog has closed.
  static void answer_file_dialog(const std::string& title, const std::filesystem::path& file, bool open = false);

  // A CSS selector for [data-testid=<id>], and page actions on it.
  static std::string testid(const std::string& id) { return "[data-testid=\"" + id + "\"]"; }
  // A click dispatched in the page (for teardown, whatever covers the element).
  static bool click(testing::LumraProcess& p, const std::string& selector);
  // The script `click` runs in the UI page; true once it clicked.
  static std::string click_source(const std::string& selector);
  // A real click through the X server at the middle of the element (button
  // 3: a right click).
  bool press(testing::LumraProcess& p, const std::string& selector, unsigned int button = 1);
  // A real click at a point of the window's client area.
  bool click_at(double x, double y) { return input_->click(x, y); }
  // Real key presses through the X server to whatever holds the focus.
  void keys(const std::string& text) { EXPECT_TRUE(input_->type(text)) << text; }
  void key(const std::string& name) { EXPECT_TRUE(input_->key(name)) << name; }
  // The X server as other clients see it: a window manager's resizes, the
  // screen's pixels.
  XInput& x_server() { return *input_; }
  void chord(const std::vector<std::string>& names) { EXPECT_TRUE(input_->chord(names)) << names.back(); }
  // True when the element exists and takes room on the screen.
  static std::string shown(const std::string& selector);

  // Saves the window once it stopped changing.
  static bool steady_screenshot(testing::LumraProcess& p, const std::filesystem::path& path);

  // Writes settings members into the store of the default profile before a start.
  void prepare_settings(const json& settings);
  [[nodiscard]] std::filesystem::path data() const { return base_.path() / "Lumra"; }

  // Environment of the next start() (set or replaced).
  std::map<std::string, std::string> start_env;

 private:
  testing::TempDir base_;
  std::unique_ptr<XInput> input_;
};

}  // namespace lumra::e2e
