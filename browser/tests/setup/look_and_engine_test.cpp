/*
 * Checks the setup window's geometry and texts and the search for the engine library against exact
 * expected values. The layout tests pass screen size and dpi as plain numbers, so no window is
 * opened. The engine test works on a temporary folder tree and a hand-made SetupEnv, so the
 * leading search folders do not depend on the variables of the machine that runs it.
 */
#include <gtest/gtest.h>

#include "setup/engine_runtime.hpp"
#include "setup/setup_look.hpp"
#include "setup/setup_strings.hpp"
#include "support/temp_dir.hpp"

namespace lumra::setup {
namespace {
namespace fs = std::filesystem;

TEST(SetupLook, SizesFollowTheScreenAndTheDpi) {
  EXPECT_EQ(setup_client_size(800, 600, 96), (Size{720, 520}));
  EXPECT_EQ(setup_client_size(1920, 1080, 96), (Size{720, 660}));
  // The minimum wins over the screen: 500x400 still gives 560x520, larger than the screen itself.
  EXPECT_EQ(setup_client_size(500, 400, 96), (Size{560, 520}));
  const SetupLayout at96 = layout_setup_window(720, 520, 96);
  EXPECT_EQ(at96.install, (Rect{540, 456, 692, 496}));
  EXPECT_EQ(at96.cancel, (Rect{416, 456, 528, 496}));
  EXPECT_EQ(at96.en.right, 692);
  EXPECT_LT(at96.card.top, at96.card.bottom);
  EXPECT_LT(at96.card.bottom, at96.error.top);
  EXPECT_LT(at96.folder_frame.bottom, at96.checkbox.top);
  const SetupLayout at144 = layout_setup_window(1080, 780, 144);
  EXPECT_EQ(at144.logo.left, 42);
  // Lengths scale by dpi / 96: the install button is 152 by 40 at 96 dpi, so at 144 it is 228 by
  // 60.
  EXPECT_EQ(at144.install.width(), 228);
  EXPECT_EQ(at144.install.height(), 60);
  // Units convert one by one, rounded down: at 120 dpi 94 + 8 units is 117 + 10.
  EXPECT_EQ(layout_setup_window(900, 650, 120).folder_frame.right, 900 - 35 - 117 - 10);
}

TEST(SetupLook, TextsExistInBothLanguages) {
  for (auto language : {Language::russian, Language::english}) {
    for (int i = 0; i < static_cast<int>(Text::count_); ++i) {
      EXPECT_FALSE(text(language, static_cast<Text>(i)).empty()) << i;
    }
  }
  EXPECT_EQ(window_title(Language::english), "LUMRA 1.3.2 — Setup");
  EXPECT_EQ(window_title(Language::russian), "LUMRA 1.3.2 — установка");
  const std::string agreement = agreement_text(Language::english);
  EXPECT_TRUE(agreement.starts_with("LUMRA USER AGREEMENT\n"));
  EXPECT_NE(agreement.find("\n\n" + std::string(72, '-') + "\n\nLUMRA USAGE POLICY\n"), std::string::npos);
}

TEST(SetupEngine, LibraryIsFoundInAnyListedFolder) {
  testing::TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b" / std::string(kEngineLibrary));  // a folder of that name does not count
  EXPECT_FALSE(engine_library_present({dir / "a", dir / "b", dir / "missing"}));
  testing::write_file(dir / "a" / std::string(kEngineLibrary), "elf");
  EXPECT_TRUE(engine_library_present({dir / "missing", dir / "a"}));

  SetupEnv env;
  env.lookup = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "LD_LIBRARY_PATH") return (dir / "x").string() + "::" + (dir / "a").string();
    return std::nullopt;
  };
  const auto dirs = library_search_dirs(env);
  // Only the two leading entries are checked, as more folders may follow. The empty element
  // between the two colons yields no folder, so "a" comes right after "x".
  ASSERT_GE(dirs.size(), 2u);
  EXPECT_EQ(dirs[0], dir / "x");
  EXPECT_EQ(dirs[1], dir / "a");
}

}  // namespace
}  // namespace lumra::setup
