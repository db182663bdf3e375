/*
 * Serves a test's newline-separated JSON requests from a Unix socket on a thread of its own, while
 * the work itself happens on the main thread. `start` checks the folder, binds the socket and
 * starts `loop`, which accepts one client at a time and gives it to `serve`. For each line `serve`
 * posts `answer_driver_request` to the main thread and blocks on a promise that the `reply`
 * callback fills. The stop pipe is polled next to both the listening and the client socket, so the
 * destructor can end the thread wherever it waits.
 */
#include "app/test_driver/test_driver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/passwords/copied_password.hpp"
#include "app/passwords/vault_saving.hpp"
#include "base/atomic_file.hpp"
#include "base/json_value.hpp"
#include "base/log.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;

// "ok" is written last, so a member of that name in `extra` cannot override it.
std::string answer(bool ok, json extra = json::object()) {
  extra["ok"] = ok;
  return lumra::json::dump(extra);
}
std::string failure(const std::string& text) { return answer(false, {{"error", text}}); }

json rect_of(const platform::Rect& r) { return {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; }

// Reads the App directly, so it has to run on the main thread. Things that do not exist, such as a
// closed panel or the bounds of a tab without a web view, become JSON null rather than being left
// out.
json state_of(const App& app) {
  json tabs = json::array();
  for (const Tab& t : app.tabs.list) {
    tabs.push_back({{"url", t.url}, {"title", t.title}, {"loading", t.loading}, {"view_id", t.id},
                    {"has_view", t.webview != nullptr}, {"music_proxy", t.music_proxy},
                    {"bounds", t.webview ? rect_of(t.webview->bounds()) : json()}});
  }
  const platform::Size client = app.window ? app.window->client_size() : platform::Size{};
  // The last push is kept as text. Parsing it nests the view model as real JSON in the answer
  // instead of as an escaped string, and text that does not parse gives null.
  auto vm = lumra::json::parse_value(app.ui.last_view_model);
  // Where the UI view takes clicks: null while it is not clipped.
  json clip;
  if (app.tabs.layout.region_set) {
    const auto& cache = app.tabs.layout.region_cache;
    clip = json::array();
    // Clip entries are arrays of four edges, not the x/y/w/h objects that `rect_of` makes.
    const auto add = [&clip](const tabs::PixelRect& r) { clip.push_back({r.left, r.top, r.right, r.bottom}); };
    // The base rectangle always comes first. Empty piece slots are left out, so a later position
    // in the array does not tell which slot it came from.
    add(cache.base);
    for (const auto& piece : cache.pieces)
      if (piece) add(*piece);
  }
  return {{"profile", app.profile_id},
          {"ui_ready", app.ui.ready},
          {"tabs", tabs},
          {"active", app.tabs.active},
          {"status", app.status},
          {"open_panel", app.ui.open_panel ? json(*app.ui.open_panel) : json()},
          {"minimized", app.win.minimized},
          {"client", {{"w", client.w}, {"h", client.h}}},
          {"ui_bounds", app.chrome ? rect_of(app.chrome->bounds()) : json()},
          // The UI page's web process as the web extension reported it.
          {"ui_pid", app.chrome && app.chrome->process_id() ? json(*app.chrome->process_id()) : json()},
          {"ui_clip", clip},
          {"pushes", app.ui.pushes},
          {"import_running", app.imports.running.has_value()},
          {"view_model", vm ? *vm : json()}};
}

// The answer comes from the script's callback, which may run after this function has returned.
// That is why the lambda holds its own copy of `reply` and not the reference.
void run_script_request(App& app, const json& req, const std::function<void(std::string)>& reply) {
  const std::string target = req.value("target", "ui");
  platform::WebView* view = nullptr;
  if (target == "ui") {
    view = app.chrome.get();
  } else if (target == "tab") {
    // Without "index" the active tab is meant. An index past the end leaves `view` null and ends
    // in the error below, as does a tab that has no web view.
    const auto index = req.value("index", app.tabs.active);
    if (index < app.tabs.list.size()) view = app.tabs.list[index].webview.get();
  } else if (target == "pane") {
    if (app.tabs.active < app.tabs.list.size() && app.tabs.list[app.tabs.active].right_pane)
      view = app.tabs.list[app.tabs.active].right_pane->webview.get();
  }
  if (!view) return reply(failure("no such web view"));
  // Any value other than "isolated" selects the page's own world.
  const auto world = req.value("world", "page") == "isolated" ? platform::ScriptWorld::isolated : platform::ScriptWorld::page;
  view->run_script(req.value("source", ""), world, [reply](platform::ScriptResult result) {
    if (!result) return reply(failure(result.error()));
    // A result that is not valid JSON is handed back as a plain string, so the test still sees it.
    auto value = lumra::json::parse_value(*result);
    reply(answer(true, {{"result", value ? *value : json(*result)}}));
  });
}

// The answer is sent only after the PNG has been written, so a test can open the file as soon as
// it reads "ok".
void screenshot_request(const TestDriverHooks& hooks, const json& req, const std::function<void(std::string)>& reply) {
  if (!hooks.screenshot) return reply(failure("no screenshot source"));
  auto image = hooks.screenshot();
  if (!image) return reply(failure("the window could not be read"));
  auto png = encode_rgba_png(*image);
  if (!png) return reply(failure(png.error()));
  const std::filesystem::path path = req.value("path", "");
  // A missing "path" arrives here as an empty one. A relative path is refused because it would
  // depend on the browser's working directory.
  if (path.empty() || !path.is_absolute()) return reply(failure("path must be absolute"));
  if (auto written = base::write_file_atomic(path, *png); !written) return reply(failure(written.error()));
  reply(answer(true, {{"width", image->width}, {"height", image->height}}));
}

// The folder must be a real folder of ours that nobody else may enter.
std::expected<void, std::string> check_private_folder(const std::filesystem::path& dir) {
  struct stat st{};
  // lstat does not follow links, so a symbolic link is refused as "not a folder" even when it
  // points to a private one.
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected("no folder " + dir.string());
  if (!S_ISDIR(st.st_mode)) return std::unexpected(dir.string() + " is not a folder");
  if (st.st_uid != ::getuid()) return std::unexpected(dir.string() + " belongs to another user");
  // 077 covers the group's and the others' bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
  // refused.
  if ((st.st_mode & 077) != 0) return std::unexpected(dir.string() + " is open to other users");
  return {};
}

// The kernel supplies the peer's user id, so it does not depend on anything the client sends. A
// failed query counts as a foreign peer.
bool peer_is_us(int fd) {
  struct ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// `send` may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client that has gone
// away into an error return, where SIGPIPE would by default end the whole browser.
bool write_all(int fd, std::string text) {
  text += '\n';
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> test_driver_option(const std::vector<std::string>& args) {
  // The first match wins. The bound `i + 1` means an option given last, without a value, counts as
  // absent.
  for (std::size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--test-driver") return std::filesystem::path(args[i + 1]);
  return std::nullopt;
}

void answer_driver_request(App& app, const TestDriverHooks& hooks, const std::string& line,
                           std::function<void(std::string)> reply) {
  auto parsed = lumra::json::parse_value(line);
  // Arrays and bare values are refused here because the `value` and `find` lookups below need an
  // object.
  if (!parsed || !parsed->is_object()) return reply(failure("not a JSON object"));
  const json& req = *parsed;
  const std::string op = req.value("op", "");
  if (op == "ping") return reply(answer(true));
  // "ok" only tells that the text was handed over. It says nothing about whether the command was
  // known or has run, so a test has to look for the effect, for example with "state".
  if (op == "command") {
    (void)send_app_event(app.proxy, ChromeIpc{req.value("text", "")});
    return reply(answer(true));
  }
  if (op == "script") return run_script_request(app, req, reply);
  if (op == "state") return reply(answer(true, {{"state", state_of(app)}}));
  if (op == "screenshot") return screenshot_request(hooks, req, reply);
  if (op == "close") {
    if (hooks.close_window) hooks.close_window();
    return reply(answer(true));
  }
  if (op == "clipboardHold") {
    // A copied password's time is up `ms` from now: a test shortens the wait
    // once it has set up what it checks.
    const auto ms = req.find("ms");
    // The parser stores whole numbers from zero up as unsigned, so 250 passes while -1 and 2.0 are
    // refused.
    if (ms == req.end() || !ms->is_number_unsigned()) return reply(failure("ms must be a whole number"));
    passwords::shorten_copied_password_hold(app, std::chrono::milliseconds(ms->get<std::uint64_t>()));
    return reply(answer(true));
  }
  if (op == "holdVaultSaves") {
    // The vault's saves on a worker wait until the test lets them go, so it
    // can act while one is known to run.
    const auto hold = req.find("hold");
    if (hold == req.end() || !hold->is_boolean()) return reply(failure("hold must be true or false"));
    // A reference, so that a gate created here stays in the App and later requests act on the same
    // one.
    auto& gate = app.passwords.save_gate;
    if (!gate) gate = std::make_shared<VaultSaveGate>();
    if (hold->get<bool>()) {
      gate->shut();
    } else {
      gate->open();
    }
    return reply(answer(true));
  }
  reply(failure("unknown op"));
}

// What the socket thread and the owning TestDriver share. `app` is borrowed and must outlive the
// driver; the thread only passes it and `hooks` on as pointers for the main thread to use.
struct TestDriver::State {
  int listen_fd = -1;
  // The thread polls [0], the destructor writes to [1]. The byte is never read, so the pipe stays
  // readable and stops `serve` first and then `loop`.
  int stop_pipe[2] = {-1, -1};
  std::filesystem::path path;
  platform::LoopProxy main_thread;
  App* app = nullptr;
  TestDriverHooks hooks;
  std::thread thread;

  void serve(int fd);
  void loop();
};

// Handles one connection until the client closes it, an error occurs or the driver stops. Requests
// are answered strictly in order, the next one being posted only after the previous answer was
// written.
void TestDriver::State::serve(int fd) {
  std::string buffer;
  char chunk[4096];
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0 || fds[1].revents) return;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // One `recv` may bring several lines or a piece of one. After `{"op":"ping"}`, a newline and
    // `{"op"`, the ping is served and the rest waits in `buffer` for more bytes.
    for (auto nl = buffer.find('\n'); nl != std::string::npos; nl = buffer.find('\n')) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      // Each request has its own shared promise. An answer that comes after the timeout still
      // finds a live object, and cannot be mistaken for the answer to the next request.
      auto promise = std::make_shared<std::promise<std::string>>();
      // Setting a promise twice throws, so only the first call of `reply` gets through. The flag
      // is atomic because `reply` can be called on this thread as well as on the main one.
      auto done = std::make_shared<std::atomic<bool>>(false);
      auto reply = [promise, done](std::string text) {
        if (!done->exchange(true)) promise->set_value(std::move(text));
      };
      App* target = app;
      const TestDriverHooks* h = &hooks;
      std::future<std::string> result = promise->get_future();
      // When the loop refuses the task, the request is answered right here, so the wait below ends
      // at once.
      if (!main_thread.post([target, h, line, reply] { answer_driver_request(*target, *h, line, reply); })) {
        reply(failure("the browser is shutting down"));
      }
      std::string text = failure("no answer within 60 s");
      // Waits in slices so that stopping the driver never waits for an answer.
      bool ready = false;
      // 600 slices of 100 ms make the 60 s of the error text. A stop is noticed after at most
      // about one slice, even if the thread destroying the driver is the very one that should have
      // answered.
      for (int slice = 0; slice < 600 && !ready; ++slice) {
        ready = result.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
        pollfd stop{stop_pipe[0], POLLIN, 0};
        if (!ready && ::poll(&stop, 1, 0) > 0) return;
      }
      if (ready) {
        try {
          text = result.get();
        } catch (const std::future_error&) {
          text = failure("the browser is shutting down");  // the loop ended before the request ran
        }
      }
      if (!write_all(fd, text)) return;
    }
  }
}

// A second client waits in the listen queue until the first one's `serve` returns. A peer of
// another user is closed without a word.
void TestDriver::State::loop() {
  while (true) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (peer_is_us(fd)) serve(fd);
    ::close(fd);
  }
}

TestDriver::TestDriver(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The order matters: wake the thread, join it, and only then close the descriptors it was polling.
// Closing a Unix socket leaves its file in place, so the file is removed separately.
TestDriver::~TestDriver() {
  (void)!::write(state_->stop_pipe[1], "x", 1);
  if (state_->thread.joinable()) state_->thread.join();
  ::close(state_->listen_fd);
  ::close(state_->stop_pipe[0]);
  ::close(state_->stop_pipe[1]);
  std::error_code ec;
  std::filesystem::remove(state_->path, ec);
}

std::expected<std::unique_ptr<TestDriver>, std::string> TestDriver::start(const std::filesystem::path& socket_path,
                                                                         platform::LoopProxy main_thread, App& app,
                                                                         TestDriverHooks hooks) {
  if (!socket_path.is_absolute()) return std::unexpected("the socket path must be absolute");
  if (auto ok = check_private_folder(socket_path.parent_path()); !ok) return std::unexpected(ok.error());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address must also hold the terminating zero, hence `>=`: with Linux's 108 bytes the
  // longest path is 107. The copy below takes that zero along.
  if (socket_path.native().size() >= sizeof addr.sun_path) return std::unexpected("the socket path is too long");
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.native().size() + 1);

  auto state = std::make_shared<State>();
  state->path = socket_path;
  state->main_thread = std::move(main_thread);
  state->app = &app;
  state->hooks = std::move(hooks);
  if (::pipe2(state->stop_pipe, O_CLOEXEC) != 0) return std::unexpected(std::strerror(errno));
  state->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The umask makes the socket file private from the moment `bind` creates it. It applies to the
  // whole process, so it is put back right after.
  const mode_t old_mask = ::umask(077);
  const bool bound = state->listen_fd >= 0 &&
                     ::bind(state->listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old_mask);
  // A failed `socket` call also ends here, through `bound`. So does a file already present at the
  // path, since `bind` does not replace it.
  if (!bound || ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(state->listen_fd, 4) != 0) {
    // The text is taken before the `close` calls, which may overwrite errno.
    const std::string why = std::strerror(errno);
    ::close(state->listen_fd);
    ::close(state->stop_pipe[0]);
    ::close(state->stop_pipe[1]);
    return std::unexpected("test driver: " + why);
  }
  // A plain pointer is enough: the driver keeps the State alive and joins the thread before
  // letting go of it.
  state->thread = std::thread([s = state.get()] { s->loop(); });
  log_info("тестовый драйвер слушает " + socket_path.string());
  return std::unique_ptr<TestDriver>(new TestDriver(std::move(state)));
}

}  // namespace lumra::app
