/*
 * Checks how a start looks for the web engine library and the web extension, and what it tells the
 * user about them. find_engine gathers the findings from an EngineSearch, extension_report_line
 * turns them into one log line, and check_engine decides whether the start goes on, writing to a
 * log sink and showing a message box through a callback. Most tests build a small installation in
 * a temporary folder, with a common system library in the engine's place; the last one uses the
 * program's real search.
 */
#include "main/instance/engine_check.hpp"

#include <gtest/gtest.h>

#include "instance/log_recorder.hpp"
#include "support/temp_dir.hpp"

namespace lumra::instance {
namespace {

namespace fs = std::filesystem;

// A library every Debian system has, standing in for the engine.
constexpr const char* kPresentLibrary = "libz.so.1";
constexpr const char* kMissingLibrary = "liblumra-no-such-engine.so.0";

// The folders are built from root in the member initialisers, so root must stay declared before
// them.
class EngineCheckTest : public ::testing::Test {
 protected:
  lumra::testing::TempDir root;
  fs::path program = root.path() / "bin";
  fs::path installed = root.path() / "lib" / "lumra" / "web-extensions";
  void SetUp() override {
    fs::create_directories(program);
    fs::create_directories(installed);
  }
  EngineSearch search(const char* library) const {
    EngineSearch s;
    s.program_dir = program;
    s.extension_dirs = {installed};
    s.library = library;
    return s;
  }
};

TEST_F(EngineCheckTest, ExtensionLineSaysWhereTheExtensionWasFound) {
  EXPECT_EQ(extension_report_line(find_engine(search(kPresentLibrary)), kWebExtensionFile),
            "liblumra-web-extension.so: файла liblumra-web-extension.so нет ни рядом с программой, ни в "
            "папке расширений — переустанови LUMRA");

  // One byte is enough, because the report depends on the file being there and not on loading it.
  lumra::testing::write_file(installed / kWebExtensionFile, "x");
  EngineFindings found = find_engine(search(kPresentLibrary));
  EXPECT_EQ(extension_report_line(found, kWebExtensionFile),
            "liblumra-web-extension.so: рядом с программой файла нет, WebKitGTK возьмёт копию из папки "
            "расширений: " +
                (installed / kWebExtensionFile).string());

  // Both copies exist now, and the one beside the program must win.
  lumra::testing::write_file(program / kWebExtensionFile, "x");
  found = find_engine(search(kPresentLibrary));
  EXPECT_EQ(extension_report_line(found, kWebExtensionFile),
            "liblumra-web-extension.so: рядом с программой: " + (program / kWebExtensionFile).string());
}

TEST_F(EngineCheckTest, AFolderNamedLikeTheExtensionDoesNotCount) {
  fs::create_directory(program / kWebExtensionFile);
  EXPECT_FALSE(find_engine(search(kPresentLibrary)).extension_beside);
}

TEST_F(EngineCheckTest, TheEngineIsLoadedFromBesideTheProgramFirstElseFromTheSystem) {
  const auto system = load_engine_library(program, kPresentLibrary);
  ASSERT_TRUE(system);
  EXPECT_TRUE(system->is_absolute()) << *system;
  EXPECT_NE(system->filename().string().find("libz.so"), std::string::npos);

  // The system name is often a link to a versioned file, so the real file is copied, under the
  // name that is searched for.
  fs::copy_file(fs::canonical(*system), program / kPresentLibrary);
  // The system's copy was loaded a moment ago, yet the answer must be the new file beside the
  // program.
  EXPECT_EQ(load_engine_library(program, kPresentLibrary), program / kPresentLibrary);

  EXPECT_FALSE(load_engine_library(program, kMissingLibrary));
}

TEST_F(EngineCheckTest, WithoutTheEngineTheStartStopsWithAMessage) {
  testing::LogRecorder log;
  std::vector<MessageBoxRequest> boxes;
  EXPECT_FALSE(check_engine(search(kMissingLibrary), log.sink(),
                            [&](const MessageBoxRequest& box) { boxes.push_back(box); }));
  // The extension line is logged first even when the engine is missing, so the warning is the
  // second line. The size is asserted before indexing.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1], "WARN WebKitGTK не найден: LUMRA не сможет открыть окно без него");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "LUMRA 1.3.2");
  EXPECT_EQ(boxes[0].icon, MessageIcon::error);
  EXPECT_EQ(boxes[0].text,
            "Не найден файл liblumra-no-such-engine.so.0. \n\nLUMRA не сможет открыть окно браузера без "
            "этого файла.\n\nПоложите liblumra-no-such-engine.so.0 рядом с lumra или установите WebKitGTK.");
}

TEST_F(EngineCheckTest, WithTheEngineTheStartGoesOnWithOnlyTheExtensionLine) {
  testing::LogRecorder log;
  bool shown = false;
  EXPECT_TRUE(check_engine(search(kPresentLibrary), log.sink(), [&](const MessageBoxRequest&) { shown = true; }));
  EXPECT_FALSE(shown);
  ASSERT_EQ(log.lines().size(), 1u);
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the line open.
  EXPECT_EQ(log.lines()[0].rfind("INFO liblumra-web-extension.so: ", 0), 0u);
}

// The real program's own search: the engine it is built against loads, and
// the extension folders are those of an installed program and of the build.
TEST(EngineCheckSystemTest, TheInstalledEngineLoads) {
  const EngineSearch search = program_engine_search(default_extension_dirs());
  ASSERT_TRUE(search.program_dir);
  EXPECT_TRUE(find_engine(search).engine);
  ASSERT_EQ(search.extension_dirs.size(), 2u);
  // lexically_normal resolves the ".." in the text alone, so the folder does not have to exist on
  // this machine.
  EXPECT_EQ(search.extension_dirs[0],
            (*search.program_dir / ".." / "lib" / "lumra" / "web-extensions").lexically_normal());
  EXPECT_EQ(search.extension_dirs[1].filename(), "web-extensions");
}

}  // namespace
}  // namespace lumra::instance
