/*
 * Covers session.json, which holds the open tabs of a profile and the index of the active one.
 * Tabs are saved and read back directly, and take_session_at_load then decides between this file
 * and a session still kept in the store record. A missing file or one without usable tabs quietly
 * means no session, while a damaged file is logged and left as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/session_file.hpp"
#include "storage/store.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::storage {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Builds a tab with nothing but an address, the one member a tab needs in order to survive
// reading.
SessionTab tab(std::string url) {
  SessionTab t;
  t.url = std::move(url);
  return t;
}

// The fixture collects the log from the start, so a test can also claim that nothing at all was
// logged.
class SessionFiles : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "session.json"; }
  std::optional<SessionFile> read() const { return read_session_file(dir_.path(), "work"); }
  testing::TempDir dir_;
  testing::LogCapture log_;
};

// Every member is written, defaults included, and floats keep their fraction as in 0.0. The active
// index is written as given: with no tabs, 3 stays 3, since the range is enforced when reading.
TEST(SessionFileText, IsOneCompactLineWithEveryTabMember) {
  SessionTab t = tab("https://a.test/");
  t.title = "A \"b\"";
  EXPECT_EQ(session_file_text({t}, 0),
            R"({"tabs":[{"url":"https://a.test/","title":"A \"b\"","pinned":false,"group":"","scroll_x":0.0,)"
            R"("scroll_y":0.0,"nav_history":[],"nav_pos":0,"favicon":"","split_url":"","split_title":"",)"
            R"("split_flipped":false,"split_ratio":0.5}],"active":0})");
  EXPECT_EQ(session_file_text({}, 3), R"({"tabs":[],"active":3})");
}

// The second save of identical tabs must succeed too. Afterwards no session.tmp may remain beside
// the finished file.
TEST_F(SessionFiles, SavedTabsReadBack) {
  std::vector<SessionTab> tabs = {tab("https://a.test/"), tab("https://b.test/")};
  tabs[1].nav_history = {"https://x.test/", "https://b.test/"};
  tabs[1].scroll_y = 512.5;
  ASSERT_TRUE(save_session_file_in(dir_.path(), "work", tabs, 1));
  ASSERT_TRUE(save_session_file_in(dir_.path(), "work", tabs, 1)) << "written every time";
  auto back = read();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tabs, tabs);
  EXPECT_EQ(back->active, 1u);
  EXPECT_FALSE(fs::exists(dir_.path() / "session.tmp"));
  EXPECT_EQ(log_.text(), "");
}

// The index is limited to the last remaining tab. Index 1 becomes 0 once the blank tab is gone,
// and 7 with three tabs becomes 2.
TEST_F(SessionFiles, TabsWithoutAddressAreDroppedAndTheIndexKeptInRange) {
  write_file(file(), R"({"tabs": [{"url": "https://a.test"}, {"url": ""}], "active": 1})");
  auto one = read().value();
  EXPECT_EQ(one.tabs.size(), 1u);
  EXPECT_EQ(one.active, 0u);

  write_file(file(), R"({"tabs": [["https://a"], ["https://b"], ["https://c"]], "active": 7})");
  auto three = read().value();
  EXPECT_EQ(three.tabs.size(), 3u);
  EXPECT_EQ(three.active, 2u);

  // The file itself is an array here, with the tab list as its first value. The active index is
  // absent and reads as 0.
  write_file(file(), R"([[["https://a"], ["https://b"]]])");
  auto array_form = read().value();
  EXPECT_EQ(array_form.tabs.size(), 2u);
  EXPECT_EQ(array_form.active, 0u);
}

TEST_F(SessionFiles, NoUsableTabIsNoSession) {
  write_file(file(), "{}");
  EXPECT_FALSE(read());
  write_file(file(), R"({"tabs": [{"url": ""}]})");
  EXPECT_FALSE(read());
  fs::remove(file());
  EXPECT_FALSE(read());
  EXPECT_EQ(log_.text(), "") << "none of these is an error";
}

// Columns count from 1 and point at the end of the offending token: the second "tabs" closes at
// column 19. Empty text is reported at column 0.
TEST_F(SessionFiles, DamagedFilesAreLoggedAndLeftInPlace) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"tabs": [], "tabs": []})", "duplicate field `tabs` at line 1 column 19"},
      {R"([[], 0, 1])", "trailing characters at line 1 column 9"},
      {R"({"tabs": []}x)", "trailing characters at line 1 column 13"},
      {R"({"active": -1})", "invalid value: integer `-1`, expected usize at line 1 column 13"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"7", "invalid type: integer `7`, expected struct SessionFile at line 1 column 1"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps a message from an earlier input from satisfying the
    // search.
    testing::LogCapture log;
    write_file(file(), c.text);
    EXPECT_FALSE(read()) << c.text;
    EXPECT_NE(log.text().find(std::string("ERROR session.json профиля work повреждён: ") + c.error),
              std::string::npos)
        << c.text << " -> " << log.text();
    EXPECT_EQ(read_file(file()), c.text);
  }
}

// A filled folder blocks the temporary name, so the second save fails before session.json is
// touched, and the first session stays byte for byte.
TEST_F(SessionFiles, FailedWriteIsLoggedAndKeepsThePreviousFile) {
  ASSERT_TRUE(save_session_file_in(dir_.path(), "work", {tab("https://a.test/")}, 0));
  const std::string before = read_file(file());
  fs::create_directory(dir_.path() / "session.tmp");
  write_file(dir_.path() / "session.tmp" / "x", "held");
  EXPECT_FALSE(save_session_file_in(dir_.path(), "work", {tab("https://b.test/")}, 0));
  EXPECT_EQ(read_file(file()), before);
  EXPECT_NE(log_.text().find("ERROR не удалось сохранить сессию профиля work: "), std::string::npos) << log_.text();
}

// The byte 0xFF cannot occur in UTF-8. This gets its own message instead of a JSON error with a
// position.
TEST_F(SessionFiles, NotUtf8IsLoggedAsDamaged) {
  write_file(file(), "{\"tabs\": [[\"https://a\xff\"]]}");
  EXPECT_FALSE(read());
  EXPECT_NE(log_.text().find("ERROR session.json профиля work повреждён: не UTF-8"), std::string::npos) << log_.text();
}

// True means that the session came from the file. It replaces the tab already in the store, and
// the active index moves along with it.
TEST_F(SessionFiles, LoadTakesTheFileSessionOverTheStoreOne) {
  ASSERT_TRUE(save_session_file_in(dir_.path(), "work", {tab("https://a"), tab("https://b")}, 1));
  Store store = default_store();
  store.session = {tab("https://old")};
  EXPECT_TRUE(take_session_at_load(store, dir_.path(), "work"));
  EXPECT_EQ(store.session.size(), 2u);
  EXPECT_EQ(store.session_active, 1u);
}

// The file exists but holds no tabs, which counts as no session, so the store's tabs are written
// into it. The result is still false, because the session in memory is the store's own.
TEST_F(SessionFiles, LoadMovesAnOldStoreSessionIntoTheFile) {
  write_file(file(), "{}");
  Store store = default_store();
  store.session = {tab("https://old"), tab("https://older")};
  store.session_active = 1;
  EXPECT_FALSE(take_session_at_load(store, dir_.path(), "work"));
  EXPECT_EQ(store.session.size(), 2u) << "kept in memory";
  auto moved = read();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->tabs, store.session);
  EXPECT_EQ(moved->active, 1u);
}

// With nothing to move, no empty session.json may appear.
TEST_F(SessionFiles, LoadWithNoSessionAnywhereWritesNothing) {
  Store store = default_store();
  EXPECT_FALSE(take_session_at_load(store, dir_.path(), "work"));
  EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace lumra::storage
