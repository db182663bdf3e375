/*
 * Checks the removal of run.marker at the end of a run: a marker that is already gone is no error,
 * while one that cannot be removed leaves a warning in the log. The fixture points the log into
 * its own folder and resets the path before that folder object is destroyed.
 */
#include "storage/run_end.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/log.hpp"
#include "support/temp_dir.hpp"

namespace lumra::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class RunEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::reset_log_path_for_testing();
    base::set_log_path(logs_ / "test.log");
  }
  void TearDown() override { base::reset_log_path_for_testing(); }
  std::string log() const {
    return fs::exists(logs_ / "test.log") ? testing::read_file(logs_ / "test.log") : std::string();
  }
  TempDir profile_;
  TempDir logs_;
};

TEST_F(RunEndTest, MarkerIsRemovedAndASecondCallIsSilent) {
  testing::write_file(profile_ / "run.marker", R"({"pid":1,"started":2,"version":"1.2"})");
  remove_run_marker(profile_.path(), "work");
  EXPECT_FALSE(fs::exists(profile_ / "run.marker"));
  remove_run_marker(profile_.path(), "work");
  EXPECT_EQ(log(), "");
}

// The inner folder matters, because fs::remove deletes an empty directory without complaint. Only
// a filled one is sure to stay in place and produce the warning.
TEST_F(RunEndTest, MarkerThatCannotBeRemovedIsAWarning) {
  // A folder in the marker's place cannot be removed as a file.
  fs::create_directories(profile_ / "run.marker" / "inside");
  remove_run_marker(profile_.path(), "work");
  EXPECT_TRUE(fs::exists(profile_ / "run.marker"));
  EXPECT_NE(log().find("WARN  не удалось удалить маркер запуска профиля work: "), std::string::npos) << log();
}

}  // namespace
}  // namespace lumra::storage
