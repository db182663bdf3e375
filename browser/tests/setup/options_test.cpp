#include <gtest/gtest.h>

#include <vector>

#include "setup/options.hpp"

namespace lumra::setup {
namespace {

SetupOptions parse(std::vector<std::string> args) {
  args.insert(args.begin(), "lumra-setup");
  return parse_setup_options(args);
}

TEST(SetupOptions, FlagsAndFolderForms) {
  struct Case {
    std::vector<std::string> args;
    bool uninstall, yes, no_launch;
    std::optional<std::string> dir;
  };
  const std::vector<Case> cases = {
      {{}, false, false, false, std::nullopt},
      {{"--yes", "--dir=/opt/apps/lumra"}, false, true, false, "/opt/apps/lumra"},
      {{"--dir", "/a b/c", "--no-launch"}, false, false, true, "/a b/c"},
      {{"--dir="}, false, false, false, ""},
      // A trailing "--dir" has no value and is skipped.
      {{"--yes", "--dir"}, false, true, false, std::nullopt},
      // The separate form takes the next argument whatever it is.
      {{"--dir", "--yes"}, false, true, false, "--yes"},
      {{"--dir=/first", "--dir=/second"}, false, false, false, "/first"},
      {{"x", "--uninstall", "--yes"}, true, true, false, std::nullopt},
      // Options are whole arguments, case-sensitive.
      {{"--YES", "--uninstall=1", "-yes"}, false, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const SetupOptions o = parse(c.args);
    EXPECT_EQ(o.uninstall, c.uninstall);
    EXPECT_EQ(o.yes, c.yes);
    EXPECT_EQ(o.no_launch, c.no_launch);
    EXPECT_EQ(o.dir, c.dir);
  }
  // The program's own name is never an option.
  const std::vector<std::string> only_name = {"--uninstall"};
  EXPECT_FALSE(parse_setup_options(only_name).uninstall);
}

TEST(SetupOptions, LanguageAndThemeEndTheScanAtTheFirstValue) {
  struct Case {
    std::vector<std::string> args;
    Language language;
    Theme theme;
  };
  const std::vector<Case> cases = {
      {{}, Language::russian, Theme::dark},
      {{"--lang=English"}, Language::english, Theme::dark},
      {{"--lang", "EN"}, Language::english, Theme::dark},
      {{"--lang=de", "--lang=en"}, Language::russian, Theme::dark},
      {{"--lang=en", "--lang=ru"}, Language::english, Theme::dark},
      {{"--theme=LIGHT"}, Language::russian, Theme::light},
      {{"--theme", "light", "--theme=dark"}, Language::russian, Theme::light},
      {{"--theme=blue", "--theme=light"}, Language::russian, Theme::dark},
      // Without a following argument the separate form is tried as "=" and the scan goes on.
      {{"--lang=russian", "--theme=light", "--lang"}, Language::russian, Theme::light},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const SetupOptions o = parse(c.args);
    EXPECT_EQ(o.language, c.language);
    EXPECT_EQ(o.theme, c.theme);
  }
}

}  // namespace
}  // namespace lumra::setup
