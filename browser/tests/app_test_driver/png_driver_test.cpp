/*
 * Checks the PNG codec on the window icon and a tiny image, then the test driver, which answers
 * JSON requests about the running program. ask() hands a request straight to the handler, while
 * the last test sends one through a real Unix socket. Either way the test runs the loop before it
 * looks for the answer.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/window/png_codec.hpp"
#include "app/test_driver/test_driver.hpp"
#include "app/app_fixture.hpp"

namespace lumra::app::test {
namespace {

TEST(Png, TheWindowIconIs256SquareRgba) {
  auto icon = decode_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 256);
  EXPECT_EQ(icon->height, 256);
  // Four bytes for each pixel, 262144 in all.
  EXPECT_EQ(icon->rgba.size(), 256u * 256 * 4);
}

TEST(Png, EncodingRoundTripsAndOtherFormsAreRefused) {
  // One opaque red pixel and one blue pixel with alpha 128. They come back equal only if alpha is
  // kept and the colours are not multiplied by it.
  RgbaImage image{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  auto png = encode_rgba_png(image);
  ASSERT_TRUE(png.has_value());
  auto back = decode_rgba_png(*png);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->rgba, image.rgba);
  EXPECT_FALSE(decode_rgba_png(png->substr(0, png->size() / 2)).has_value());
  // Four pixels need 16 bytes and only 3 are given, so the encoder refuses.
  EXPECT_FALSE(encode_rgba_png(RgbaImage{2, 2, {1, 2, 3}}).has_value());
}

class DriverTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
  }
  // The callback writes to a local by reference, so it must not run after this returns. Without an
  // answer the expectation fails and "{}" is parsed instead, which keeps the caller's lookups
  // working.
  nlohmann::json ask(const std::string& line) {
    std::optional<std::string> answer;
    answer_driver_request(app(), hooks, line, [&](std::string text) { answer = std::move(text); });
    loop.run_pending();
    EXPECT_TRUE(answer.has_value());
    return nlohmann::json::parse(answer.value_or("{}"));
  }
  TestDriverHooks hooks;
};

TEST_F(DriverTest, RequestsPostCommandsRunScriptsAndReadTheState) {
  EXPECT_EQ(ask(R"({"op":"ping"})")["ok"], true);
  // The command is JSON inside a JSON string, hence the double escaping; it comes out as one
  // ChromeIpc event with the inner text unchanged.
  EXPECT_EQ(ask(R"({"op":"command","text":"{\"cmd\":\"ready\"}"})")["ok"], true);
  auto events = posted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<ChromeIpc>(events[0]).text, R"({"cmd":"ready"})");

  // The preset result is JSON text, so "2" reaches the caller as the number 2.
  views().script_results["1+1"] = std::string("2");
  auto result = ask(R"({"op":"script","target":"ui","source":"1+1"})");
  EXPECT_EQ(result["result"], 2);
  // No tab is open yet, so index 3 names no view and the answer carries an error.
  EXPECT_EQ(ask(R"({"op":"script","target":"tab","index":3,"source":"1"})")["error"], "no such web view");

  open_tab("https://a.test/");
  auto state = ask(R"({"op":"state"})")["state"];
  EXPECT_EQ(state["tabs"][0]["url"], "https://a.test/");
  EXPECT_EQ(state["view_model"]["tabs"][0]["url"], "https://a.test/");
  EXPECT_EQ(ask("nonsense")["ok"], false);
}

TEST_F(DriverTest, TheSocketMustLieInAPrivateFolderOfOurs) {
  testing::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  auto refused = TestDriver::start(dir / "s.sock", loop.proxy(), app(), {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("open to other users"), std::string::npos);

  ::chmod(dir.path().c_str(), 0700);
  auto driver = TestDriver::start(dir / "s.sock", loop.proxy(), app(), {});
  ASSERT_TRUE(driver.has_value()) << driver.error();
  struct stat st{};
  ASSERT_EQ(::stat((dir / "s.sock").c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The struct starts zeroed and the copy stops one byte short, so the path stays terminated.
  std::strncpy(addr.sun_path, (dir / "s.sock").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string line = "{\"op\":\"ping\"}\n";
  ASSERT_EQ(::send(fd, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
  // The answer is made on the main thread: run the loop until it is sent.
  bool answered = false;
  // At most 1000 rounds of 10 ms, so a lost answer fails the test after about ten seconds instead
  // of hanging it.
  for (int i = 0; i < 1000 && !answered; ++i) {
    loop.run_pending();
    pollfd ready{fd, POLLIN, 0};
    answered = ::poll(&ready, 1, 10) == 1;
  }
  ASSERT_TRUE(answered);
  char buffer[64] = {};
  const auto n = ::recv(fd, buffer, sizeof buffer - 1, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "{\"ok\":true}\n");
  ::close(fd);
}

}  // namespace
}  // namespace lumra::app::test
