#pragma once

// A driver for the program's own end-to-end tests, built only into builds
// with test hooks (LUMRA_TEST_HOOKS, on in every build with tests; a build
// for users has no driver at all). Off unless the program
// is started with "--test-driver <socket>": it then listens on that Unix
// socket, which must lie in a folder of our own user that nobody else may
// enter (mode 0700), and serves only processes of the same user.
//
// One JSON request per line, one JSON answer per line:
//   {"op":"ping"}                                   -> {"ok":true}
//   {"op":"command","text":"{\"cmd\":\"newTab\"}"}  posts the text as the UI page would
//   {"op":"script","target":"ui"|"tab","index":0,"source":"1+1","world":"page"|"isolated"}
//                                                   -> {"ok":true,"result":<the script's JSON value>}
//   {"op":"state"}                                  -> {"ok":true,"state":{...}} (view model, window size and view bounds included)
//   {"op":"screenshot","path":"/tmp/x.png"}         -> saves the window as PNG
//   {"op":"close"}                                  -> closes the window as its close button does
//   {"op":"clipboardHold","ms":0}                   -> a copied password's time is up ms from now
//   {"op":"holdVaultSaves","hold":true|false}       -> the vault's saves on a worker wait / go on
// Failures answer {"ok":false,"error":"..."}.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/window/png_codec.hpp"
#include "platform/task_queue.hpp"

namespace lumra::app {

struct TestDriverHooks {
  // Main thread: what the window shows now.
  std::function<std::optional<RgbaImage>()> screenshot;
  // Main thread: the window's close request.
  std::function<void()> close_window;
};

// The socket path of "--test-driver <path>" in the arguments, if any.
[[nodiscard]] std::optional<std::filesystem::path> test_driver_option(const std::vector<std::string>& args);

// Answers one request on the main thread; `reply` may be called later
// (script results), exactly once.
void answer_driver_request(App& app, const TestDriverHooks& hooks, const std::string& line,
                           std::function<void(std::string)> reply);

class TestDriver {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<TestDriver>, std::string> start(
      const std::filesystem::path& socket_path, platform::LoopProxy main_thread, App& app, TestDriverHooks hooks);
  ~TestDriver();
  TestDriver(const TestDriver&) = delete;
  TestDriver& operator=(const TestDriver&) = delete;

 private:
  struct State;
  explicit TestDriver(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace lumra::app
