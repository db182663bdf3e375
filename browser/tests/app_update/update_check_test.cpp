/*
 * Tests the update check from the bottom up: comparing version tags, reading a release from JSON,
 * fetching the feed over HTTP, and finally the commands and texts the user meets. FeedServer plays
 * the release service on a local port, and a test can change its answer between requests. Command
 * tests either point feed_url at that server or put a release or an error straight into the update
 * state. A running check reports through the event queue, so its test has to poll for the result.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "app/update/update_check.hpp"
#include "app/app_fixture.hpp"
#include "support/http_serve.hpp"

namespace lumra::app::test {
namespace {

TEST(UpdateVersion, TagsAreComparedPieceByPiece) {
  struct Case {
    const char* tag;
    bool newer;
  } cases[] = {{"v1.3.2", false}, {"1.3.10", true}, {"1.3.2.1", true}, {"1.3", false}, {"1.4.0-beta", true},
               {"V2", true},      {"word-5", false}, {"", false},      {"vv1.3.3+build", true}, {"1..4", false}};
  for (const auto& c : cases) EXPECT_EQ(update::is_newer_version(c.tag), c.newer) << c.tag;
  // An empty piece counts as 0, which places "1..4" below 1.3.
  EXPECT_EQ(update::parse_version("1..4"), (std::vector<std::uint64_t>{1, 0, 4}));
  EXPECT_EQ(update::parse_version(""), (std::vector<std::uint64_t>{0}));
  // A piece too large for 64 bits becomes 0, so an overlong number cannot pass for a newer
  // version.
  EXPECT_EQ(update::parse_version("99999999999999999999999.1"), (std::vector<std::uint64_t>{0, 1}));
}

// LUMRA Setup for this desktop, never the other desktop's installer.
TEST(UpdateRelease, TheInstallerAssetIsTheFirstLinuxSetup) {
  // The assets ahead of the good one fail on capital letters, on a letter before the name, or on
  // the .exe ending. The last two both fit, and the earlier one wins.
  const auto release = update::parse_release(R"({"tag_name":"1.4.0","html_url":"https://r/1.4.0","assets":[
      {"name":"LumraSetup-1.4.0.exe","browser_download_url":"https://x/windows"},
      {"name":"Lumra-Setup-1.4.0-linux-x86_64","browser_download_url":"https://x/upper"},
      {"name":"xlumra-setup-1.4.0-linux-x86_64","browser_download_url":"https://x/prefix"},
      {"name":"lumra-setup-1.4.0-windows.exe","browser_download_url":"https://x/exe"},
      {"name":"lumra-setup-1.4.0-linux.exe","browser_download_url":"https://x/linux-exe"},
      {"name":"lumra-setup-1.4.0-linux-x86_64","browser_download_url":"https://x/good","size":3145728},
      {"name":"lumra-setup-1.4.0-linux-aarch64","browser_download_url":"https://x/later"}]})");
  ASSERT_TRUE(release.has_value()) << release.error();
  EXPECT_EQ(release->installer_url, "https://x/good");
  // 3145728 bytes divided by 1048576 is 3.
  EXPECT_EQ(release->size_mb, 3u);
  // The answer has no name field, so the default stands in.
  EXPECT_EQ(release->name, "LUMRA");
  EXPECT_EQ(release->page_url, "https://r/1.4.0");
}

TEST(UpdateRelease, NotesKeepSixHundredCharactersAndBadAnswersAreNamed) {
  std::string body;
  // This letter takes two bytes in UTF-8. The cut counts characters, so 601 of them become 600, or
  // 1200 bytes, and none is split.
  for (int i = 0; i < 601; ++i) body += "ё";
  const auto release = update::parse_release(R"({"tag_name":"1.4","name":5,"body":")" + body + "\"}");
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(release->notes.size(), 600u * 2);
  // A name of the wrong type falls back to the default, whereas a tag of the wrong type, below,
  // rejects the whole answer.
  EXPECT_EQ(release->name, "LUMRA");
  EXPECT_EQ(update::parse_release(R"({"tag_name":1})").error(), "в ответе нет версии");

  // Every shown text of the feed is cut, so a hostile feed cannot make each
  // push of the session megabytes long.
  std::string huge;
  for (int i = 0; i < 300'000; ++i) huge += "ё";
  const auto bloated = update::parse_release(R"({"tag_name":"9.)" + huge + R"(","name":")" + huge + "\"}");
  ASSERT_TRUE(bloated.has_value());
  // "9." uses up two of the allowed characters, and the rest are letters of two bytes each.
  EXPECT_EQ(bloated->tag, "9." + huge.substr(0, (update::kTagChars - 2) * 2));
  EXPECT_EQ(bloated->name, huge.substr(0, update::kNameChars * 2));
  EXPECT_TRUE(update::parse_release("{").error().starts_with("непонятный ответ GitHub: "));
}

// Gives the same answer to a GET on any path. The handler runs on the server's thread and answer()
// on the test's, so the mutex guards the status and the body.
class FeedServer {
 public:
  FeedServer() {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    // The port is bound before the thread starts, so url() is right as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = ::lumra::testing::serve_in_background(server_);
  }
  ~FeedServer() {
    // Stopping must come first: the thread serves until then, and joining it earlier would wait
    // forever.
    server_.stop();
    thread_.join();
  }
  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/repos/o/r/releases/latest"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_;
};

TEST(UpdateFeed, AnswersAreClassified) {
  FeedServer feed;
  feed.answer(404, "{}");
  EXPECT_EQ(update::check_latest_release(feed.url()).error(), "релизы ещё не опубликованы");
  feed.answer(500, "{}");
  EXPECT_EQ(update::check_latest_release(feed.url()).error(), "GitHub ответил кодом 500");
  // These bytes are not valid UTF-8, and the error differs from the one parse_release gives for
  // broken JSON.
  feed.answer(200, "\xff\xfe");
  EXPECT_TRUE(update::check_latest_release(feed.url()).error().starts_with("не смог прочитать ответ: "));
  feed.answer(200, R"({"tag_name":"v9.0.0","name":"  "})");
  const auto release = update::check_latest_release(feed.url());
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(release->tag, "v9.0.0");
  // Nothing is expected to listen on port 1, so the connection itself fails.
  EXPECT_TRUE(update::check_latest_release("http://127.0.0.1:1/none").error().starts_with("нет связи с GitHub: "));
}

class UpdateCommandTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
};

TEST_F(UpdateCommandTest, CheckUpdateStartsOneCheckWhoseResultArrivesAsAnEvent) {
  FeedServer feed;
  feed.answer(200, R"({"tag_name":"1.3.2"})");
  app().update.feed_url = feed.url();
  update::check_update_command(app());
  // The flag is already up when the command returns, while the request is still to be answered.
  EXPECT_TRUE(app().update.checking);
  EXPECT_EQ(app().status, "Проверяю обновления…");
  update::check_update_command(app());  // a second click while it runs does nothing
  std::vector<AppEvent> events;
  // Waits up to about five seconds for the result to reach the queue.
  for (int i = 0; i < 500 && events.empty(); ++i) {
    events = posted();
    if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(events[0]));
  // Leaves time for the result of a second check to show up, had the second click started one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(posted().empty());
}

TEST_F(UpdateCommandTest, TheUpdateTextsFollowTheOutcome) {
  // Before any check has finished there is no text at all.
  EXPECT_FALSE(update::update_view(app()).text.has_value());
  app().update.update = std::unexpected(std::string("нет сети"));
  EXPECT_EQ(update::update_view(app()).text, "Не удалось проверить: нет сети");
  // A name of spaces counts as blank, so the tag appears in the brackets as well, and a size of 0
  // is shown as 1 MB.
  app().update.update = ReleaseInfo{"1.4.0", "  ", "https://r", "заметки", "https://r/lumra-setup", 0};
  auto view = update::update_view(app());
  EXPECT_EQ(view.text,
            "Доступна версия 1.4.0 (1.4.0) — 1 МБ. Скачайте установщик, сделайте его исполняемым (chmod +x) и "
            "запустите: он обновит LUMRA, профиль и настройки останутся.");
  EXPECT_TRUE(view.ready);
  // Without this desktop's installer the panel says the page opens instead.
  app().update.update = ReleaseInfo{"1.4.0", "Весна", "https://r", "", std::nullopt, 0};
  EXPECT_EQ(update::update_view(app()).text,
            "Доступна версия 1.4.0 (Весна). Установщика для Linux в выпуске нет: откроется страница выпуска, "
            "соберите LUMRA Setup по инструкции оттуда.");
  EXPECT_TRUE(update::update_view(app()).ready);
  EXPECT_EQ(view.notes, "заметки");
  // The release equals the running version, so it is reported as the latest and not offered.
  app().update.update = ReleaseInfo{"v1.3.2", "LUMRA", "", "", std::nullopt, 0};
  EXPECT_EQ(update::update_view(app()).text, "Версия v1.3.2 — последняя");
}

TEST_F(UpdateCommandTest, OpenUpdateOpensTheInstallerElseThePage) {
  // With no release known the command opens nothing.
  update::open_update_command(app());
  EXPECT_TRUE(app().tabs.list.empty());
  app().ui.open_panel = "settings";
  app().update.update = ReleaseInfo{"1.4.0", "LUMRA", "https://r/page", "", std::nullopt, 0};
  update::open_update_command(app());
  ASSERT_EQ(app().tabs.list.size(), 1u);
  EXPECT_EQ(app().tabs.list[0].url, "https://r/page");
  EXPECT_FALSE(app().ui.open_panel.has_value());
}

TEST_F(UpdateCommandTest, OpenUpdateOpensOnlyHttpsAddresses) {
  struct Case {
    std::string page;
    std::optional<std::string> installer;
    bool opens;
  };
  // An installer address, when present, is the one that is judged, with no falling back to the
  // page: the second case stays closed although its page is https. The scheme may be in capitals.
  const std::vector<Case> cases = {
      {"http://r/page", std::nullopt, false},
      {"https://r/page", "http://r/setup.deb", false},
      {"javascript:alert(1)", std::nullopt, false},
      {"file:///etc/passwd", std::nullopt, false},
      {"HTTPS://r/page", std::nullopt, true},
      {"http://r/page", "https://r/setup.deb", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installer.value_or(c.page));
    // Tabs pile up over the loop, so each case compares with the count taken just before it.
    const std::size_t tabs = app().tabs.list.size();
    // Cleared so that a message from the previous case cannot count; a refusal has to leave a new
    // one, and a success none.
    app().status.clear();
    app().update.update = ReleaseInfo{"1.4.0", "LUMRA", c.page, "", c.installer, 0};
    update::open_update_command(app());
    EXPECT_EQ(app().tabs.list.size(), tabs + (c.opens ? 1u : 0u));
    EXPECT_EQ(app().status.empty(), c.opens);
  }
}

}  // namespace
}  // namespace lumra::app::test
