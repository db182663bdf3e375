/*
 * Checks how profile ids, names, colours and the shared profiles.json behave, using real temporary
 * folders. The id tests call plain functions or probe the profiles folder, while the metadata
 * tests share a fixture that pairs a data folder with a captured log file. There, records go in
 * through update_profiles_meta and come back through load_profiles_meta, the display name lookup,
 * the profile list and the panel. Each test gets a fresh fixture, so no names, folders or log
 * lines carry over from one to another.
 */
#include "storage/profiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "storage/profiles_update.hpp"
#include "support/temp_dir.hpp"

namespace lumra::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The length limit is tested on both sides: 60 characters pass and 61 fail. An id also has to be
// non-empty, and Cyrillic letters are refused even though a display name may contain them.
TEST(ProfileIds, ValidIds) {
  EXPECT_TRUE(is_valid_profile_id("Work_1-a"));
  EXPECT_TRUE(is_valid_profile_id(std::string(60, 'x')));
  EXPECT_FALSE(is_valid_profile_id(""));
  EXPECT_FALSE(is_valid_profile_id(std::string(61, 'x')));
  EXPECT_FALSE(is_valid_profile_id("работа"));
}

// White space and dashes become underscores and a run of them shrinks to one, while other
// unsupported characters vanish without leaving a gap: "a - b" gives "a_b" but "a!b" gives "ab".
// In the mixed Cyrillic case the first word disappears and its leftover leading underscore is
// trimmed, giving "work_2". When nothing usable remains the slug is "profile".
TEST(ProfileIds, SlugsOfTypedNames) {
  struct Case {
    std::string name, slug;
  };
  const std::vector<Case> cases = {
      {"  Work Stuff  ", "work_stuff"},
      {"Work \t  Stuff", "work_stuff"},
      {"a - b", "a_b"},
      {"a!b", "ab"},
      {"Работа", "profile"},
      {"___", "profile"},
      {"", "profile"},
      {"Мой Work 2", "work_2"},
      {"a\u00a0b", "a_b"},  // Unicode white space
      {"x!-!y", "x_y"},     // dropped characters leave the underscore run alone
      {std::string(50, 'A'), std::string(32, 'a')},
      {std::string(31, 'a') + " b", std::string(31, 'a') + "_"},  // cut after the trim
  };
  for (const auto& c : cases) EXPECT_EQ(slugify_profile_name(c.name), c.slug) << c.name;
}

// Numbering starts at 2 and takes the first free suffix, so with work and work_2 present the
// answer is work_3. The names guest and default are refused even though no such folder exists
// here, and an empty slug is treated as "profile" before the search.
TEST(ProfileIds, UniqueIdsSkipTakenFoldersAndReservedNames) {
  TempDir data;
  fs::create_directories(data / "profiles" / "work");
  fs::create_directories(data / "profiles" / "work_2");
  testing::write_file(data / "profiles" / "file_entry", "");  // any entry takes the name
  EXPECT_EQ(unique_profile_id(data.path(), "work"), "work_3");
  EXPECT_EQ(unique_profile_id(data.path(), "guest"), "guest_2");
  EXPECT_EQ(unique_profile_id(data.path(), "default"), "default_2");
  EXPECT_EQ(unique_profile_id(data.path(), "file_entry"), "file_entry_2");
  EXPECT_EQ(unique_profile_id(data.path(), ""), "profile");
  fs::create_directories(data / "profiles" / "profile");
  EXPECT_EQ(unique_profile_id(data.path(), ""), "profile_2");

  // Occupies the bare name and the suffixes 2 to 998, which leaves full_999 as the first free one
  // and proves that the search still works with three digits.
  fs::create_directories(data / "profiles" / "full");
  for (int n = 2; n <= 998; ++n) fs::create_directories(data / "profiles" / ("full_" + std::to_string(n)));
  EXPECT_EQ(unique_profile_id(data.path(), "full"), "full_999");
}

// The same id gives the same colour, but different ids may share one: default and work both give
// "#ea4335". A colour therefore cannot be used to tell profiles apart.
TEST(ProfileLook, ColoursByHashOfTheId) {
  EXPECT_EQ(profile_color("default"), "#ea4335");
  EXPECT_EQ(profile_color("abc"), "#fbbc05");
  EXPECT_EQ(profile_color("work"), "#ea4335");
  EXPECT_EQ(profile_color(""), "#4285f4");
  EXPECT_EQ(profile_color("guest"), "#5f6368");
}

// The log path is reset on both sides of a test because it outlives the fixture object. TearDown
// runs before the members are destroyed, so logging no longer points into logs_ when that folder
// object goes away. Logs have their own folder, which keeps them out of the profile data.
class ProfilesMetaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::reset_log_path_for_testing();
    base::set_log_path(logs_ / "test.log");
  }
  void TearDown() override { base::reset_log_path_for_testing(); }
  fs::path meta_file() const { return data_ / "profiles.json"; }
  // Replaces the whole record instead of merging into it. A failed ASSERT here leaves only this
  // helper, so the calling test carries on and fails at its own checks.
  void save(const ProfilesMeta& meta) {
    ASSERT_TRUE(update_profiles_meta(data_.path(), [&](ProfilesMeta& m) { m = meta; }).has_value());
  }
  // A log file that was never created reads as empty text, so a silent run and an empty log look
  // the same to a test.
  std::string log() const {
    return fs::exists(logs_ / "test.log") ? testing::read_file(logs_ / "test.log") : std::string();
  }
  TempDir data_;
  TempDir logs_;
};

// Names are trimmed, dropped when blank and cut to 40 characters. The key check is looser than
// is_valid_profile_id: a Cyrillic key stays, while one with a space or of 61 characters goes. A
// colour must be exactly # and six hex digits; it keeps its letter case and is not trimmed, so "
// #123456" is dropped.
TEST_F(ProfilesMetaTest, SanitisingDropsAndCutsEntries) {
  ProfilesMeta meta;
  meta.names = {{"work", "  Работа  "}, {"long", std::string(60, 'n')}, {"blank", "   "},
                {"bad id", "x"},        {"работа", "unicode key"},      {std::string(61, 'k'), "too long key"}};
  meta.colors = {{"a", "#ABCDEF"}, {"b", "#abcde"}, {"c", "red"}, {"d", "#12345g"}, {"e", " #123456"}};
  sanitize_profiles_meta(meta);
  EXPECT_EQ(meta.names, (std::map<std::string, std::string>{
                            {"long", std::string(40, 'n')}, {"work", "Работа"}, {"работа", "unicode key"}}));
  EXPECT_EQ(meta.colors, (std::map<std::string, std::string>{{"a", "#ABCDEF"}}));
}

TEST_F(ProfilesMetaTest, SavedMetaReadsBackInBothForms) {
  ProfilesMeta meta;
  meta.names = {{"work", "Работа"}};
  meta.colors = {{"work", "#34a853"}};
  save(meta);
  EXPECT_EQ(load_profiles_meta(data_.path()), meta);
  // The file is meant to be readable by people: two-space indents, and Cyrillic written as it is
  // instead of as escapes.
  EXPECT_NE(testing::read_file(meta_file()).find("\n  \"names\": {\n    \"work\": \"Работа\"\n  }"), std::string::npos)
      << testing::read_file(meta_file());

  // In the array form values are matched by position, so the single object becomes names and the
  // colours stay empty.
  testing::write_file(meta_file(), R"([{"work": "W"}])");
  EXPECT_EQ(load_profiles_meta(data_.path()).names, (std::map<std::string, std::string>{{"work", "W"}}));
  // The temporary folder lives until the end of the full expression, so the load sees a real but
  // empty folder. A missing file gives an empty record.
  EXPECT_EQ(load_profiles_meta(TempDir().path()), ProfilesMeta{});
}

TEST_F(ProfilesMetaTest, UnreadableFileIsKeptInPlaceNotOverwritten) {
  // Valid JSON, but with names given twice. If the later value won, both stored names would be
  // lost at the next save, so the reader refuses the whole file.
  const std::string damaged = R"({"names": {"a": "Alpha", "b": "Beta"}, "names": {}})";
  testing::write_file(meta_file(), damaged);
  EXPECT_EQ(load_profiles_meta(data_.path()), ProfilesMeta{});

  auto renamed = update_profiles_meta(data_.path(), [](ProfilesMeta& m) { m.names = {{"c", "Gamma"}}; });
  EXPECT_FALSE(renamed.has_value());
  EXPECT_EQ(testing::read_file(meta_file()), damaged);
  EXPECT_FALSE(fs::exists(data_ / "profiles.json.broken"));
  EXPECT_NE(log().find("profiles.json повреждён, оставлен на месте"), std::string::npos) << log();
}

// Guest has a fixed name that a stored one cannot override. For other profiles the stored name
// wins, and without one the underscores of the id turn into spaces. Default has its own fallback,
// seen once the file is removed.
TEST_F(ProfilesMetaTest, DisplayNames) {
  ProfilesMeta meta;
  meta.names = {{"default", "Дом"}, {"guest", "ignored"}, {"named", "Named"}};
  save(meta);
  EXPECT_EQ(profile_display_name(data_.path(), "guest"), "Гость");
  EXPECT_EQ(profile_display_name(data_.path(), "default"), "Дом");
  EXPECT_EQ(profile_display_name(data_.path(), "named"), "Named");
  EXPECT_EQ(profile_display_name(data_.path(), "my_work_1"), "my work 1");
  EXPECT_EQ(profile_display_name(data_.path(), ""), "");
  fs::remove(meta_file());
  EXPECT_EQ(profile_display_name(data_.path(), "default"), "Профиль 1");
}

// Six folders, a plain file and a symlink give five rows. Guest, the file and the link are left
// out, and default appears once although it has a folder too. A folder named "_invalid" still
// counts; its name becomes " invalid", and the leading space sorts before the letters.
TEST_F(ProfilesMetaTest, ListDefaultFirstThenFoldersByLowerCasedName) {
  for (const char* id : {"b1", "a1", "a2", "_invalid", "guest", "default"})
    fs::create_directories(data_ / "profiles" / id);
  testing::write_file(data_ / "profiles" / "plain_file", "");
  fs::create_directory_symlink(data_ / "profiles" / "b1", data_ / "profiles" / "link");
  ProfilesMeta meta;
  meta.names = {{"b1", "beta"}, {"a1", "Alpha"}, {"a2", "alpha"}};
  meta.colors = {{"default", "#000000"}, {"a2", "#111111"}};
  save(meta);

  const auto rows = list_profiles(data_.path());
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (ProfileEntry{"default", "Профиль 1", "#000000", true}));
  EXPECT_EQ(rows[1].name, " invalid");
  EXPECT_EQ(rows[1].color, profile_color("_invalid"));
  // Alpha and alpha are equal once lower-cased and keep the listing order.
  std::set<std::string> alphas = {rows[2].id, rows[3].id};
  EXPECT_EQ(alphas, (std::set<std::string>{"a1", "a2"}));
  EXPECT_EQ(rows[4], (ProfileEntry{"b1", "beta", profile_color("b1"), false}));
  // The order in which a directory is listed is unspecified, so either of the two equal names may
  // come first. The row is picked by id before its colour is checked.
  EXPECT_EQ(rows[2].id == "a2" ? rows[2].color : rows[3].color, "#111111");
}

TEST_F(ProfilesMetaTest, PanelMarksOtherRunningProfilesAndGuestSeesOnlyItself) {
  for (const char* id : {"work", "home"}) fs::create_directories(data_ / "profiles" / id);
  std::vector<std::string> asked;
  // Answers true for default as well, so the panel would report the current profile as running if
  // it ever asked about it.
  auto running = [&](const std::string& id) {
    asked.push_back(id);
    return id == "work" || id == "default";
  };
  ProfilesPanel panel = profiles_panel_list(data_.path(), "default", false, running);
  EXPECT_EQ(panel.profiles.size(), 3u);
  EXPECT_EQ(panel.running, std::vector<std::string>{"work"});
  EXPECT_EQ(std::ranges::count(asked, "default"), 0) << "the running profile is not asked about";

  // Work still counts as running in the callback, yet the guest panel shows neither its row nor
  // its running mark.
  ProfilesPanel guest = profiles_panel_list(data_.path(), "guest", true, running);
  EXPECT_EQ(guest.profiles, (std::vector<ProfileEntry>{{"guest", "Гость", "#5f6368", false}}));
  EXPECT_TRUE(guest.running.empty());
}

}  // namespace
}  // namespace lumra::storage
