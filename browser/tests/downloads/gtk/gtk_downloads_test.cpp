#include "platform/gtk/downloads/gtk_downloads.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "downloads/download_list.hpp"
#include "downloads/engine_handler.hpp"
#include "downloads/list_updates.hpp"
#include "downloads/panel_actions.hpp"
#include "support/temp_dir.hpp"
#include "support/http_serve.hpp"

namespace lumra::platform::gtk_downloads {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace lumra::downloads;

constexpr size_t kWholeSize = 512 * 1024;

// Files on 127.0.0.1, each with its type and an optional attachment name.
class FileServer {
 public:
  struct File {
    std::string type;
    std::string body;
    std::string attachment;  // Content-Disposition file name; empty: inline
  };

  FileServer() {
    server_.set_keep_alive_max_count(1);
    server_.set_read_timeout(0, 300000);
    server_.set_keep_alive_timeout(1);
    // Sends its first 64 KiB, then holds the rest until released.
    server_.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"big.bin\"");
      res.set_content_provider(1024 * 1024, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                   std::unique_lock lock(mutex_);
                                   released_.wait_for(lock, 30s, [this] { return release_; });
                                   return false;  // ends the response short
                                 }
                                 const std::string chunk(64 * 1024, 'z');
                                 const bool ok = sink.write(chunk.data(), chunk.size());
                                 first_sent_ = true;
                                 return ok;
                               });
    });
    // The same start, and once released the rest: the whole file.
    server_.Get("/whole", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"whole.bin\"");
      res.set_content_provider(kWholeSize, "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                   std::unique_lock lock(mutex_);
                                   released_.wait_for(lock, 30s, [this] { return release_; });
                                 }
                                 const std::string chunk(std::min<size_t>(length, 64 * 1024), 'w');
                                 return sink.write(chunk.data(), chunk.size());
                               });
    });
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      if (!it->second.attachment.empty())
        res.set_header("Content-Disposition", "attachment; filename=\"" + it->second.attachment + "\"");
      res.set_content(it->second.body, it->second.type);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = ::lumra::testing::serve_in_background(server_);
    // stop() before the loop runs would be lost and leave join() waiting.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!server_.is_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  }
  ~FileServer() {
    release();
    server_.stop();
    thread_.join();
  }
  void add(const std::string& path, File file) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(file);
  }
  void release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, File> files_;
  std::condition_variable released_;
 public:
  std::atomic<bool> first_sent_ = false;
 private:
  bool release_ = false;
};

// The App's side, as far as these tests need it: the list file of one
// profile, and the active tab's view.
class FileHost final : public DownloadsHost {
 public:
  FileHost(fs::path file, WebKitWebView* view) : file_(std::move(file)), view_(view) {}
  void push() override {}
  void relayout() override {}
  void set_status(std::string text) override { status = std::move(text); }
  void save(const std::vector<DlEntry>& list) override { (void)save_downloads(file_, list); }
  bool navigate_active_tab(const std::string& url) override {
    webkit_web_view_load_uri(view_, url.c_str());
    return true;
  }
  void open_in_new_tab(const std::string&) override {}
  Status open_file(const fs::path&) override { return {}; }
  Status show_in_folder(const fs::path&) override { return {}; }
  Status open_folder(const fs::path&) override { return {}; }
  std::string status;

 private:
  fs::path file_;
  WebKitWebView* view_;
};

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  take_over(download, *static_cast<DownloadHandler*>(data));
}

class GtkDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
      GTEST_SKIP() << "no display: the end-to-end tests run under xvfb-run";
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "GTK cannot open the display";
    guard->store(true);
    target = engine_download_handler(
        runtime, StartContext{guard, [this](DownloadEvent e) { events.push_back(std::move(e)); }, 4, false},
        folder.path() / "LUMRA");
    context = webkit_web_context_new_ephemeral();
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &target);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    host = std::make_unique<FileHost>(downloads_file_path(profile.path()), view);
  }

  void TearDown() override {
    if (window) gtk_widget_destroy(window);
    if (context) g_object_unref(context);
  }

  // Runs the main loop until `done` or the limit; a tick wakes it to look.
  // The limit bounds liveness only: a test's first load starts the engine's
  // network and web processes, which on a machine loaded five times over
  // had not answered the first request after 30 s.
  bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
  }

  // Applies what arrived to the list, as the App's loop does.
  void apply_events() {
    DownloadsEnv env{*host, *runtime, base::system_clock(), false};
    for (const DownloadEvent& e : events) apply_download_event(list, env, e);
    seen.insert(seen.end(), events.begin(), events.end());
    events.clear();
  }

  const DlEntry* entry_in(const std::vector<DlEntry>& entries, std::string_view name) {
    for (const DlEntry& d : entries)
      if (d.name == name) return &d;
    return nullptr;
  }

  bool ended(std::string_view name) {
    apply_events();
    const DlEntry* d = entry_in(list.list, name);
    return d && is_end_state(d->state);
  }

  bool blocked(std::string_view name) {
    apply_events();
    const DlEntry* d = entry_in(list.list, name);
    return d && d->state == kBlocked;
  }

  lumra::testing::TempDir folder;   // the user's Downloads
  lumra::testing::TempDir profile;  // the profile folder
  FileServer server;
  std::shared_ptr<DownloadRuntime> runtime = std::make_shared<DownloadRuntime>();
  std::shared_ptr<std::atomic<bool>> guard = std::make_shared<std::atomic<bool>>(true);
  DownloadHandler target;
  std::vector<DownloadEvent> events;
  std::vector<DownloadEvent> seen;  // everything applied so far
  DownloadsState list;
  std::unique_ptr<FileHost> host;
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
};

TEST_F(GtkDownloads, AttachmentLandsInTheFolderAndSurvivesARestart) {
  const std::string body(300'000, 'r');
  server.add("/files/get", {"application/pdf", body, "report.pdf"});
  webkit_web_view_load_uri(view, server.url("/files/get").c_str());
  ASSERT_TRUE(run_until([&] { return ended("report.pdf"); }));

  const DlEntry& d = *entry_in(list.list, "report.pdf");
  EXPECT_EQ(d.state, "completed");
  EXPECT_EQ(d.path, (folder.path() / "LUMRA" / "report.pdf").string());
  EXPECT_EQ(d.bytes, body.size());
  EXPECT_EQ(d.tab, 4u);
  ASSERT_TRUE(fs::exists(d.path));
  EXPECT_EQ(fs::file_size(d.path), body.size());

  // A new run reads the profile's file: the download is there, finished.
  DownloadIds ids;
  const auto reloaded = load_downloads(downloads_file_path(profile.path()), ids);
  const DlEntry* again = entry_in(reloaded, "report.pdf");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->state, "completed");
  EXPECT_EQ(again->path, d.path);
  EXPECT_GT(ids.peek(), d.id);
}

TEST_F(GtkDownloads, SecondDownloadOfOneNameGetsItsOwnFile) {
  server.add("/a", {"application/octet-stream", "first", "same.bin"});
  server.add("/b", {"application/octet-stream", "second!", "same.bin"});
  webkit_web_view_load_uri(view, server.url("/a").c_str());
  ASSERT_TRUE(run_until([&] { return ended("same.bin"); }));
  webkit_web_view_load_uri(view, server.url("/b").c_str());
  ASSERT_TRUE(run_until([&] { return ended("same (1).bin"); }));
  EXPECT_EQ(fs::file_size(folder.path() / "LUMRA" / "same.bin"), 5u);
  EXPECT_EQ(fs::file_size(folder.path() / "LUMRA" / "same (1).bin"), 7u);
}

TEST_F(GtkDownloads, DangerousTypeWaitsForAllowOnce) {
  server.add("/tool", {"application/octet-stream", "MZ program", "setup.exe"});
  const std::string url = server.url("/tool");
  webkit_web_view_load_uri(view, url.c_str());
  ASSERT_TRUE(run_until([&] { return blocked("setup.exe"); }));
  const fs::path file = folder.path() / "LUMRA" / "setup.exe";
  EXPECT_EQ(entry_in(list.list, "setup.exe")->reason, "исполняемый файл .exe");
  EXPECT_EQ(runtime->live.size(), 0u);
  EXPECT_FALSE(fs::exists(file));

  // The panel's "resume" on the blocked entry is the user's "allow once".
  const std::uint64_t id = entry_in(list.list, "setup.exe")->id;
  DownloadsEnv env{*host, *runtime, base::system_clock(), false};
  download_action(list, env, id, "resume");
  EXPECT_EQ(host->status, "Загрузка разрешена вручную, качается заново.");
  ASSERT_TRUE(run_until([&] { return ended("setup.exe"); }));
  EXPECT_EQ(entry_in(list.list, "setup.exe")->state, "completed");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(runtime->allow_once.empty());
}

TEST_F(GtkDownloads, SaveLinkDownloadsFromTheCoreThroughTheGuard) {
  server.add("/pic.png", {"image/png", std::string("\x89PNG\r\n\x1a\n", 8), ""});
  server.add("/run.bat", {"text/plain", "echo", ""});
  download_uri(view, server.url("/pic.png"));
  ASSERT_TRUE(run_until([&] { return ended("pic.png"); }));
  EXPECT_EQ(fs::file_size(folder.path() / "LUMRA" / "pic.png"), 8u);
  download_uri(view, server.url("/run.bat"));
  ASSERT_TRUE(run_until([&] { return blocked("run.bat"); }));
  EXPECT_FALSE(fs::exists(folder.path() / "LUMRA" / "run.bat"));
}

TEST_F(GtkDownloads, PauseIsUnsupportedCancelStopsTheDownload) {
  webkit_web_view_load_uri(view, server.url("/held").c_str());
  ASSERT_TRUE(run_until([&] {
    apply_events();
    return entry_in(list.list, "big.bin") != nullptr && server.first_sent_;
  }));
  const std::uint64_t id = entry_in(list.list, "big.bin")->id;
  DownloadsEnv env{*host, *runtime, base::system_clock(), false};
  EXPECT_FALSE(runtime->live.can_pause(id));
  download_action(list, env, id, "pause");
  EXPECT_EQ(entry_in(list.list, "big.bin")->state, "progress");
  EXPECT_EQ(host->status, "Пауза недоступна: движок не приостанавливает загрузку.");
  download_action(list, env, id, "cancel");
  EXPECT_EQ(entry_in(list.list, "big.bin")->state, "canceled");
  EXPECT_FALSE(runtime->live.contains(id));
  server.release();
  // The engine's own report of the cancel arrives and changes nothing.
  ASSERT_TRUE(run_until([&] {
    apply_events();
    return std::any_of(seen.begin(), seen.end(), [&](const DownloadEvent& e) {
      const auto* s = std::get_if<downloads::DownloadState>(&e);
      return s && s->id == id && s->state == "canceled";
    });
  }));
  EXPECT_EQ(entry_in(list.list, "big.bin")->state, "canceled");
  // The engine's network process removes the partial file on its own time,
  // after its report of the cancel.
  EXPECT_TRUE(run_until([&] { return !fs::exists(folder.path() / "LUMRA" / "big.bin"); }));
}

// A server that closes the connection before the length it announced: the
// engine takes that for the end, the list says the download broke off and
// no cut file passes for it.
TEST_F(GtkDownloads, AResponseCutShortIsAFailureAndLeavesNoFile) {
  webkit_web_view_load_uri(view, server.url("/held").c_str());
  ASSERT_TRUE(run_until([&] {
    apply_events();
    return entry_in(list.list, "big.bin") != nullptr && server.first_sent_;
  }));
  server.release();
  ASSERT_TRUE(run_until([&] { return ended("big.bin"); }));
  const DlEntry& d = *entry_in(list.list, "big.bin");
  EXPECT_EQ(d.state, kInterrupted);
  EXPECT_EQ(d.reason, "связь с сервером прервалась");
  EXPECT_FALSE(fs::exists(folder.path() / "LUMRA" / "big.bin"));
}

// The user's cancel and the engine's end cross: the network process has
// written the whole file before the cancel reaches it. The list says
// cancelled, as the user asked, and so no file is left behind.
TEST_F(GtkDownloads, ACancelThatCrossesTheEndLeavesNoFile) {
  const fs::path file = folder.path() / "LUMRA" / "whole.bin";
  webkit_web_view_load_uri(view, server.url("/whole").c_str());
  ASSERT_TRUE(run_until([&] {
    apply_events();
    return entry_in(list.list, "whole.bin") != nullptr && fs::exists(file.string() + ".wkdownload");
  }));
  const std::uint64_t id = entry_in(list.list, "whole.bin")->id;
  // The network process ends the download on its own while this process's
  // loop stands still: the engine's report of the end waits behind the cancel.
  server.release();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::error_code ec;
  while (!(fs::file_size(file, ec) == kWholeSize && !fs::exists(file.string() + ".wkdownload")) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(fs::file_size(file, ec), kWholeSize);
  DownloadsEnv env{*host, *runtime, base::system_clock(), false};
  download_action(list, env, id, "cancel");
  EXPECT_EQ(entry_in(list.list, "whole.bin")->state, kCanceled);
  ASSERT_TRUE(run_until([&] {
    apply_events();
    return std::any_of(seen.begin(), seen.end(), [&](const DownloadEvent& e) {
      const auto* s = std::get_if<downloads::DownloadState>(&e);
      return s && s->id == id;
    });
  }));
  EXPECT_EQ(entry_in(list.list, "whole.bin")->state, kCanceled);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace lumra::platform::gtk_downloads
