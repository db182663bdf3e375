/*
 * Tests how the main profile record is turned into store.json and brought back, down to single
 * bytes. Fixture files fix the output format, the reader tests fix what is tolerated and the exact
 * refusals, and the last group works on a real folder. There, saving tries a temporary file first
 * and a direct write second, while loading tries store.json, then its backup, then a default
 * record. A recurring rule is that bad input must not destroy the last good copy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/bounded_file.hpp"
#include "storage/store.hpp"
#include "support/fake_secret_codec.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::storage {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// LUMRA_TESTS_DIR has to be defined by the build as a string literal, so the fixtures are found
// whatever the working directory is.
fs::path fixture(const char* name) { return fs::path(LUMRA_TESTS_DIR) / "fixtures/store" / name; }

// std::getline drops the line ends, so text with and without a final newline gives the same lines.
// Callers that care about it must compare the raw text as well.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(StoreGolden, DefaultFileMatchesTheFixtureMemberByMember) {
  const std::string expected = read_file(fixture("default_store.json"));
  ASSERT_FALSE(expected.empty());
  const std::string written = store_file_text(default_store(), HistoryPlace::store_file);
  const auto want = lines_of(expected);
  const auto got = lines_of(written);
  ASSERT_EQ(got.size(), want.size());
  // Going line by line first names the member that differs, which one comparison of the whole text
  // would bury.
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_EQ(written, expected) << "same bytes, no newline after the last brace";
  // The lists are empty and take one line each, and the opening brace of settings shares the line
  // of its name, which leaves three lines that hold only a brace. The sum is 186, so a new setting
  // changes both the fixture and the 168.
  EXPECT_EQ(got.size(), 15u + 168u + 3u);  // members, settings members, three braces
}

TEST(StoreGolden, FilledStoreRoundTripsByteForByte) {
  // Must be in place before the parse, because reading settings opens the stored ai_key, and must
  // stay until the text is written, when the key is sealed again.
  testing::ScopedFakeSecretCodec codec;
  const std::string original = read_file(fixture("filled_store.json"));
  auto store = json::parse<Store>(original);
  ASSERT_TRUE(store) << store.error();
  // Reading and writing must cancel out exactly, so the fixture has to keep the writer's own
  // spelling, indents and member order.
  EXPECT_EQ(store_file_text(*store, HistoryPlace::store_file), original);

  EXPECT_EQ(store->version, 4u);
  EXPECT_EQ(store->settings.ai_key, "sk-test-key");
  EXPECT_EQ(store->settings.particles_wind, -15);
  ASSERT_EQ(store->workspaces.size(), 2u);
  EXPECT_EQ(store->workspaces[0].tabs[0].scroll_y, 1e16);
  EXPECT_EQ(store->workspaces[0].tabs[0].split_ratio, 0.25);
  EXPECT_EQ(store->site_rules[1].perms, std::nullopt);
  EXPECT_EQ(store->workspace_active, 5u);
  EXPECT_EQ(store->profile_colors.at("work-2"), "#A1b2C3");
  // The control character U+0001 is held as a raw byte in memory but stands as an escape in the
  // file, while the Cyrillic around it is not escaped.
  EXPECT_EQ(store->history[0].title, "Пример \"кавычки\"\tи\x01");
  EXPECT_NE(original.find(R"("title": "Пример \"кавычки\"\tи\u0001",)"), std::string::npos);
}

// With the codec locked the key reads as empty, yet the output still equals the original. The
// sealed text must therefore be carried along in the record, or the next save would erase a key
// that is only unavailable for the moment.
TEST(StoreGolden, KeyThatCannotBeOpenedSurvivesARoundTrip) {
  testing::ScopedFakeSecretCodec codec;
  codec->locked = true;
  const std::string original = read_file(fixture("filled_store.json"));
  auto store = json::parse<Store>(original);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->settings.ai_key, "");
  EXPECT_EQ(store_file_text(*store, HistoryPlace::store_file), original);
}

std::expected<Store, std::string> parse(std::string_view text) { return json::parse<Store>(text); }

// Missing members take the values of default_store, at the top level and inside settings. An
// object with one setting therefore equals the default record with that setting changed.
TEST(StoreReader, TolerantForms) {
  auto seeded = parse(R"({"version": 3, "settings": {"theme": "light"}})").value();
  Store expected = default_store();
  expected.settings.theme = "light";
  EXPECT_EQ(seeded, expected);
  EXPECT_EQ(store_file_text(seeded, HistoryPlace::store_file).find("\"session_active\": 0"),
            store_file_text(expected, HistoryPlace::store_file).find("\"session_active\": 0"));

  EXPECT_EQ(parse("{}").value(), default_store());
  EXPECT_EQ(parse("[]").value(), default_store());
  // The first position of the array form is the version, so one number is already a complete
  // input.
  Store seven = default_store();
  seven.version = 7;
  EXPECT_EQ(parse("[7]").value(), seven);
  EXPECT_EQ(parse(R"({"workspace_active": null})").value().workspace_active, std::nullopt);
  EXPECT_EQ(parse(R"({"workspace_active": 12})").value().workspace_active, 12u);
  // Keys of a map may repeat and the last one wins. Repeated record members are refused instead,
  // as the table of exact error texts shows.
  EXPECT_EQ(parse(R"({"profile_colors": {"a": "#000000", "a": "#111111"}})").value().profile_colors.at("a"),
            "#111111");

  // An unknown member is skipped whatever its depth here, 500 nested arrays, and the reader must
  // come out at the right place to find the version after it.
  std::string deep = R"({"extra": )" + std::string(500, '[') + std::string(500, ']') + R"(, "version": 5})";
  EXPECT_EQ(parse(deep).value().version, 5u);
}

// Three values set the first three settings, and the rest stay at their defaults. Positions follow
// the order of the settings record, so a setting inserted in the middle would shift the meaning of
// later values.
TEST(StoreReader, SettingsInArrayFormInsideTheStore) {
  auto three = parse(R"({"settings": ["own", "https://a.test", "amoled"]})").value();
  EXPECT_EQ(three.settings.search_engine, "own");
  EXPECT_EQ(three.settings.theme, "amoled");
  EXPECT_EQ(three.settings.particles_count, 60u);

  // Builds the array form from the record description instead of a literal, so the test keeps up
  // when settings are added. The writer's array is left open and its bracket is appended by hand.
  json::Writer w(json::Style::compact);
  const auto& record = settings::settings_record();
  const settings::Settings defaults = settings::default_settings();
  w.begin_array();
  for (std::size_t i = 0; i < record.size(); ++i) record.write_member(w, defaults, i);
  std::string all = w.text() + "]";
  EXPECT_EQ(parse(R"({"settings": )" + all + "}").value(), default_store());
  // Takes the closing bracket off again and adds one value too many before closing both the array
  // and the object.
  auto too_many = parse(R"({"settings": )" + all.substr(0, all.size() - 1) + ", 1]}");
  ASSERT_FALSE(too_many);
  EXPECT_TRUE(too_many.error().starts_with("trailing characters at line 1 column ")) << too_many.error();
}

// Differs from a prefix check: the position is part of the expected text, so moving a single
// character in an input changes its entry.
struct BadStore {
  std::string text;
  std::string error;  // complete, with the position
};

TEST(StoreReader, RefusesWithExactTexts) {
  // The store has fifteen members. The sixteenth value is the 1 at column 61, which is where the
  // error points.
  const std::string sixteen = "[3, [], [], {}, [], 0, [], 0, [], null, [], [], [], [], {}, 1]";
  const BadStore cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"version\": 3, \"version\": 3}", "duplicate field `version` at line 1 column 24"},
      {"{\n  \"version\": 3,\n  \"version\": 3\n}", "duplicate field `version` at line 3 column 11"},
      {sixteen, "trailing characters at line 1 column 61"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"session_active": -1})", "invalid value: integer `-1`, expected usize at line 1 column 21"},
      {R"({"version": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
      {R"({"last_clean": 1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 18"},
      {R"({"history": null})", "invalid type: null, expected a sequence at line 1 column 16"},
      {R"({"settings": null})", "invalid type: null, expected struct Settings at line 1 column 17"},
      {R"({"profile_colors": {"a": 1}})", "invalid type: integer `1`, expected a string at line 1 column 26"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\"version\": 3", "EOF while parsing an object at line 1 column 13"},
      {"true", "invalid type: boolean `true`, expected struct Store at line 1 column 4"},
  };
  for (const BadStore& c : cases) {
    auto result = parse(c.text);
    // Has to stop the test here, since error() on a successful result is undefined.
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.error) << c.text;
  }
}

class StoreFiles : public ::testing::Test {
 protected:
  fs::path store_path() const { return dir_.path() / "store.json"; }
  testing::TempDir dir_;
  testing::LogCapture log_;
};

// A missing file is the normal state before the first save, so it must not look like an error in
// the log.
TEST_F(StoreFiles, ReadingAMissingFileIsSilent) {
  EXPECT_FALSE(read_store_file(store_path()));
  EXPECT_EQ(log_.text(), "");
}

// An empty file is not treated like a missing one: it exists, so it counts as damaged.
TEST_F(StoreFiles, DamagedFileIsLoggedWithTheReaderText) {
  write_file(store_path(), "");
  EXPECT_FALSE(read_store_file(store_path()));
  EXPECT_NE(log_.text().find("ERROR повреждён " + store_path().string() +
                             ": EOF while parsing a value at line 1 column 0"),
            std::string::npos)
      << log_.text();
}

// A folder under the file's name exists but cannot be read as a file. The log tells this apart
// from damage, because the content was never seen.
TEST_F(StoreFiles, UnreadableFileIsLoggedAsNotRead) {
  fs::create_directory(store_path());
  EXPECT_FALSE(read_store_file(store_path()));
  EXPECT_NE(log_.text().find("ERROR не прочитан " + store_path().string() + ": "), std::string::npos) << log_.text();
}

// The result tells the caller whether the disk was touched: an equal record reports unchanged, and
// one changed member is enough for a new write.
TEST_F(StoreFiles, SavingTheSameRecordTwiceWritesOnce) {
  Store store = default_store();
  EXPECT_EQ(save_store_file(store, dir_.path(), "default", HistoryPlace::store_file), SaveOutcome::written);
  EXPECT_EQ(save_store_file(store, dir_.path(), "default", HistoryPlace::store_file), SaveOutcome::unchanged);
  store.last_clean = 5;
  EXPECT_EQ(save_store_file(store, dir_.path(), "default", HistoryPlace::store_file), SaveOutcome::written);
  EXPECT_EQ(read_store_file(store_path()).value(), store);
  EXPECT_FALSE(fs::exists(dir_.path() / "store.tmp"));
  EXPECT_EQ(log_.text(), "");
}

// HistoryPlace decides whether history and bookmarks go into the file, while the session is left
// out in both modes and its index reads back as 0. The counts are taken from the file, so a list
// that was cut short would show.
TEST_F(StoreFiles, SessionIsNeverInTheFileAndListsStayOutWhileTheDatabaseHoldsThem) {
  Store store = default_store();
  for (int i = 0; i < 2000; ++i) store.history.push_back({"https://e.test/" + std::to_string(i), "t", 1});
  store.bookmarks.assign(50, Bookmark{"https://e.test/", "b"});
  store.session.assign(3, SessionTab{.url = "https://e.test/"});
  store.session_active = 2;
  // The saver leaves lists out of the text it writes, and this copy proves that it does not do so
  // by emptying the caller's record.
  const Store before = store;

  save_store_file(store, dir_.path(), "default", HistoryPlace::main_database);
  EXPECT_EQ(store, before) << "the record given is not changed";
  Store in_db = read_store_file(store_path()).value();
  EXPECT_TRUE(in_db.history.empty());
  EXPECT_TRUE(in_db.bookmarks.empty());
  EXPECT_TRUE(in_db.session.empty());
  EXPECT_EQ(in_db.session_active, 0u);

  // The same record now goes out with its lists, which works only because the first save left them
  // in memory.
  save_store_file(store, dir_.path(), "default", HistoryPlace::store_file);
  Store in_file = read_store_file(store_path()).value();
  EXPECT_EQ(in_file.history.size(), 2000u);
  EXPECT_EQ(in_file.bookmarks.size(), 50u);
  EXPECT_TRUE(in_file.session.empty());
  EXPECT_EQ(in_file.session_active, 0u);
}

// The filled folder blocks the temporary file, but store.json itself is still free. The direct
// write gives up the protection against a half-written file in order not to lose the data, and the
// caller can tell from written_directly. The second message must be absent, since it reports a
// failed direct write.
TEST_F(StoreFiles, FailedAtomicWriteFallsBackToADirectWrite) {
  fs::create_directory(dir_.path() / "store.tmp");  // the temporary name is taken
  write_file(dir_.path() / "store.tmp" / "x", "held");
  Store store = default_store();
  store.last_clean = 42;
  EXPECT_EQ(save_store_file(store, dir_.path(), "work", HistoryPlace::store_file), SaveOutcome::written_directly);
  EXPECT_EQ(read_store_file(store_path()).value().last_clean, 42u);
  const std::string log = log_.text();
  EXPECT_NE(log.find("ERROR не удалось сохранить store.json профиля work: "), std::string::npos) << log;
  EXPECT_EQ(log.find("прямая запись"), std::string::npos) << log;
}

TEST_F(StoreFiles, BothWritesFailingAreLogged) {
  fs::create_directory(dir_.path() / "store.tmp");
  write_file(dir_.path() / "store.tmp" / "x", "held");
  // With the final name taken by a folder as well, the fallback has nowhere to write, so both
  // messages have to appear.
  fs::create_directory(store_path());
  EXPECT_EQ(save_store_file(default_store(), dir_.path(), "work", HistoryPlace::store_file), SaveOutcome::failed);
  const std::string log = log_.text();
  EXPECT_NE(log.find("ERROR не удалось сохранить store.json профиля work: "), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR прямая запись store.json профиля work тоже не удалась: "), std::string::npos) << log;
}

TEST_F(StoreFiles, MissingFolderIsCreated) {
  const fs::path nested = dir_.path() / "profiles" / "work";
  EXPECT_EQ(save_store_file(default_store(), nested, "work", HistoryPlace::store_file), SaveOutcome::written);
  EXPECT_TRUE(read_store_file(nested / "store.json"));
}

// Loading, not saving, refreshes the backup: a file becomes the backup only after it has been read
// successfully. The copy is byte for byte.
TEST_F(StoreFiles, LoadCopiesAGoodFileToTheBackup) {
  Store store = default_store();
  store.last_clean = 9;
  save_store_file(store, dir_.path(), "default", HistoryPlace::store_file);
  LoadedStore loaded = load_store_with_backup(dir_.path(), "default");
  EXPECT_EQ(loaded.source, LoadedStore::Source::file);
  EXPECT_EQ(loaded.store, store);
  EXPECT_EQ(read_file(dir_.path() / "store.json.bak"), read_file(store_path()));
  EXPECT_EQ(log_.text(), "");
}

TEST_F(StoreFiles, LoadFallsBackToTheBackupAndKeepsIt) {
  Store store = default_store();
  store.last_clean = 9;
  save_store_file(store, dir_.path(), "default", HistoryPlace::store_file);
  // Without an overwrite option fs::copy_file throws if the target exists, so this step also
  // relies on saving not having made a backup.
  fs::copy_file(store_path(), dir_.path() / "store.json.bak");
  write_file(store_path(), "{ broken");
  LoadedStore loaded = load_store_with_backup(dir_.path(), "work");
  EXPECT_EQ(loaded.source, LoadedStore::Source::backup);
  EXPECT_EQ(loaded.store, store);
  // The damaged text must not reach the backup, which at this moment is the only good copy.
  EXPECT_NE(read_file(dir_.path() / "store.json.bak"), "{ broken");
  const std::string log = log_.text();
  EXPECT_NE(log.find("ERROR store.json профиля work повреждён: "), std::string::npos) << log;
  EXPECT_NE(log.find("WARN  store.json профиля work не прочитан, восстановлен из резервной копии"),
            std::string::npos)
      << log;
}

// Both files exist and both are refused, the first for its trailing comma and the second for being
// empty. The default record is the last resort, and its source says fresh so that a caller can
// tell it from loaded data.
TEST_F(StoreFiles, LoadWithNothingReadableGivesTheDefault) {
  write_file(store_path(), "[1,]");
  write_file(dir_.path() / "store.json.bak", "");
  LoadedStore loaded = load_store_with_backup(dir_.path(), "default");
  EXPECT_EQ(loaded.source, LoadedStore::Source::fresh);
  EXPECT_EQ(loaded.store, default_store());
}

// All of these texts pass the tolerant reader, which would fill the gaps with defaults. Accepting
// them on load would silently reset the profile and then copy the foreign file over the backup, so
// loading asks for more than a successful parse.
TEST_F(StoreFiles, AForeignFileIsNoStoreAndNeverRefreshesTheBackup) {
  Store good = default_store();
  good.settings.theme = "light";
  save_store_file(good, dir_.path(), "default", HistoryPlace::store_file);
  const std::string good_text = read_file(store_path());
  const std::vector<std::string> foreign = {
      "[3]",
      R"([3, [], []])",
      R"({"version": 2, "name": "another program", "items": [1, 2]})",
      R"({"version": 3})",
      "{}",
  };
  for (const std::string& text : foreign) {
    SCOPED_TRACE(text);
    // Both files are set up anew for each text, so the outcome for one cannot depend on the one
    // before.
    write_file(dir_.path() / "store.json.bak", good_text);
    write_file(store_path(), text);
    LoadedStore loaded = load_store_with_backup(dir_.path(), "default");
    EXPECT_EQ(loaded.source, LoadedStore::Source::backup);
    EXPECT_EQ(loaded.store.settings.theme, "light");
    EXPECT_EQ(read_file(dir_.path() / "store.json.bak"), good_text);
    ASSERT_TRUE(loaded.notice.has_value());
    EXPECT_NE(log_.text().find("это не файл профиля"), std::string::npos) << log_.text();
    // Keeps a copy set aside for this text from being there when the next one loads. fs::remove
    // does not fail when the file is absent.
    fs::remove(dir_.path() / "store.json.broken");
  }
  // The store's own forms still read: an object with settings, the full array.
  write_file(store_path(), R"({"settings": {"theme": "light"}})");
  // Settings alone are enough to be recognised as a store; the version may be missing.
  EXPECT_EQ(load_store_with_backup(dir_.path(), "default").source, LoadedStore::Source::file);
}

// A file above the read limit could be written but never loaded again. The save is refused
// outright, without the direct write that other failures fall back to, so the earlier file stays.
TEST_F(StoreFiles, AStoreLongerThanItsReaderTakesIsNeverWritten) {
  Store store = default_store();
  store.settings.theme = "light";
  ASSERT_EQ(save_store_file(store, dir_.path(), "default", HistoryPlace::store_file), SaveOutcome::written);
  const std::string before = read_file(store_path());
  // The title alone is as long as the limit, so the quotes, names and other members around it are
  // sure to push the text past it.
  store.saved_sets.push_back({.name = "huge", .tabs = {{.url = "https://a.test/", .title = std::string(base::kStoreFileMaxBytes, 'x')}}});
  EXPECT_EQ(save_store_file(store, dir_.path(), "default", HistoryPlace::store_file), SaveOutcome::failed);
  EXPECT_EQ(read_file(store_path()), before);
  EXPECT_NE(log_.text().find("больше предела чтения"), std::string::npos) << log_.text();
}

}  // namespace
}  // namespace lumra::storage
