/*
 * A typed install folder is followed from raw text to an accepted path: expansion of ~ and
 * variables, validation with a refusal in the chosen language, and the rules that keep an install
 * out of shared folders and the browser's data. Each test builds its own SetupHome and passes its
 * environment explicitly. The last tests cover how the data folder and the default folder follow
 * that environment and the install record.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "setup/install_dir.hpp"
#include "setup/install_record.hpp"
#include "setup/manifest.hpp"
#include "setup_home.hpp"

namespace lumra::setup {
namespace {
namespace fs = std::filesystem;
using testing::SetupHome;
using testing::put_file;

TEST(SetupInstallDir, ExpandsHomeAndVariablesAndKeepsWhatItCannot) {
  SetupHome h;
  h.vars["APPS"] = "/opt/apps";
  // Set but empty differs from unset: $EMPTY expands to nothing, while $NOPE stays as typed.
  h.vars["EMPTY"] = "";
  h.vars["LOOP"] = "$APPS";
  const auto env = h.env();
  const std::string home = h.home().string();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"~", home},
      {"~/lumra", home + "/lumra"},
      {"/x/~/y", "/x/~/y"},
      {"~other/x", "~other/x"},
      {"$HOME/lumra", home + "/lumra"},
      {"${APPS}/lumra", "/opt/apps/lumra"},
      {"$APPS$APPS", "/opt/apps/opt/apps"},
      {"$NOPE/x", "$NOPE/x"},
      {"${NOPE}/x", "${NOPE}/x"},
      {"a$/b", "a$/b"},
      {"${APPS", "${APPS"},
      {"$EMPTY", ""},
      {"$LOOP", "$APPS"},  // values are not expanded again
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(expand_env_vars(typed, env), expected) << typed;
}

// Each row pairs typed text with the refusal it must meet, or with none. The folders made first
// give the rows on existing files and folders something to run into.
TEST(SetupInstallDir, ValidationTable) {
  SetupHome h;
  const auto env = h.env();
  const fs::path root = h.root.path();
  put_file(root / "a-file", "x");
  fs::create_directories(root / "busy");
  put_file(root / "busy" / "notes.txt", "mine");
  // Files merely named like ours do not make a folder an earlier install.
  fs::create_directories(root / "lookalike" / "bin");
  put_file(root / "lookalike" / "bin" / "lumra", "not ours");
  put_file(root / "lookalike" / "uninstall", "not ours");
  fs::create_directories(root / "earlier");
  put_file(root / "earlier" / "notes.txt", "kept");
  // The manifest is what sets this folder apart from busy, which also holds a notes.txt; it lets a
  // folder with contents be accepted.
  ASSERT_TRUE(write_manifest(root / "earlier", {"bin/lumra"}));
  fs::create_directories(h.data_dir() / "profiles");

  struct Case {
    std::string typed;
    std::optional<Text> refusal;  // none: accepted
  };
  const std::string r = root.string();
  // An unset variable stays as typed, so $NOPE_EMPTY_VAR is no full path. A quote without its
  // partner is not stripped, and the path then starts with the quote. The row with .. is refused
  // even though it would resolve inside the root. In a-file/sub the parent is a regular file, so
  // the folder cannot be made.
  const std::vector<Case> cases = {
      {"", Text::choose_folder},
      {"   \t ", Text::choose_folder},
      {"$NOPE_EMPTY_VAR", Text::full_path},
      {"relative/lumra", Text::full_path},
      {"\"" + r + "/quoted", Text::full_path},
      {r + "/apps/../lumra", Text::no_dotdot},
      {"/", Text::dedicated_folder},
      {"/opt", Text::dedicated_folder},
      {h.data_dir().string(), Text::dedicated_folder},
      {(h.data_dir() / "profiles" / "x").string(), Text::dedicated_folder},
      {h.share().string(), Text::dedicated_folder},
      {h.home().string(), Text::dedicated_folder},
      {r + "/a-file", Text::file_exists},
      {r + "/busy", Text::not_empty},
      {r + "/lookalike", Text::not_empty},
      {r + "/a-file/sub", Text::cannot_create},
      {"  \" " + r + "/new/deep \"  ", std::nullopt},
      {r + "/earlier", std::nullopt},
      {"~/.local/share/lumra", std::nullopt},
      {"$HOME/apps/lumra/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto result = validate_install_dir(c.typed, Language::english, env);
    if (c.refusal) {
      ASSERT_FALSE(result.has_value());
      // Only the beginning is compared, because a refusal such as cannot_create carries the
      // system's reason after it.
      EXPECT_TRUE(result.error().starts_with(text(Language::english, *c.refusal))) << result.error();
    } else {
      ASSERT_TRUE(result.has_value()) << result.error();
      // Several accepted rows name folders that did not exist, so validation must have created
      // them.
      EXPECT_TRUE(fs::is_directory(*result));
      EXPECT_TRUE(result->is_absolute());
      // Nothing with this prefix may remain in an accepted folder.
      for (const auto& entry : fs::directory_iterator(*result)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".lumra-write-test-"));
      }
    }
  }
  // The table already created this folder, and being empty it is accepted again. Blanks are
  // trimmed outside the quotes and inside them. In the next check the trailing slash must be gone
  // too, since a path ending in a slash compares unequal to one without it.
  EXPECT_EQ(*validate_install_dir("  \" " + r + "/new/deep \"  ", Language::english, env), root / "new" / "deep");
  EXPECT_EQ(*validate_install_dir("$HOME/apps/lumra/", Language::english, env), h.home() / "apps" / "lumra");
  // The messages follow the language; the system's text follows entry 20.
  auto russian = validate_install_dir(r + "/a-file/sub", Language::russian, env);
  ASSERT_FALSE(russian);
  EXPECT_TRUE(russian.error().starts_with("Не удалось создать папку: ")) << russian.error();
  // On Linux error 20 is ENOTDIR, which fits a path that runs through a regular file.
  EXPECT_NE(russian.error().find("(os error 20)"), std::string::npos) << russian.error();
}

TEST(SetupInstallDir, DataFolderFollowsTheBrowsersOwnBase) {
  SetupHome h;
  auto env = h.env();
  const fs::path custom = h.root.path() / "custom-data";
  env.lumra_data_dir = custom.string();
  // An explicit data folder moves the protection with it: the folder below custom is refused,
  // while the usual data folder becomes an ordinary place.
  EXPECT_FALSE(is_safe_install_dir(custom / "Lumra" / "x", env));
  EXPECT_TRUE(is_safe_install_dir(h.data_dir() / "x", env));
  env.xdg_data_home = (h.root.path() / "xdg").string();
  // With the explicit folder cleared, the XDG base decides. The data folder Lumra and the install
  // folder lumra beneath it differ only in case, so the comparison must respect case.
  env.lumra_data_dir.reset();
  EXPECT_FALSE(is_safe_install_dir(h.root.path() / "xdg" / "Lumra", env));
  EXPECT_EQ(env.default_install_base(), h.root.path() / "xdg" / "lumra");
}

TEST(SetupInstallDir, DefaultFolderIsTheRecordedOneWhenSafe) {
  SetupHome h;
  const auto env = h.env();
  // No record has been written yet, so the built-in folder is the answer.
  EXPECT_EQ(default_install_dir(env), h.share() / "lumra");
  const fs::path elsewhere = h.root.path() / "apps" / "lumra";
  write_install_record(elsewhere, {}, env);
  EXPECT_EQ(default_install_dir(env), elsewhere);
  // A record that names the browser's data folder is not followed.
  write_install_record(h.data_dir(), {}, env);
  EXPECT_EQ(default_install_dir(env), h.share() / "lumra");
}

}  // namespace
}  // namespace lumra::setup
