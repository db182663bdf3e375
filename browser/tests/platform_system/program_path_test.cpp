/*
 * Checks that a program name is looked up only in the absolute folders of PATH. The same script
 * lies in the future current folder, in a relative folder below it and in an absolute one, so a
 * wrong lookup finds a program and is noticed. Most tests pass the PATH text directly to
 * find_program_in; the last one sets the variable and goes through LinuxProcesses.
 */
#include "platform/system/program_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/system/linux_processes.hpp"
#include "scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace lumra::platform::system {
namespace {

namespace fs = std::filesystem;

// The script prints $0, the path it was started by, so the output tells which copy ran.
void make_program(const fs::path& file, const char* body = "#!/bin/sh\necho from $0\n") {
  fs::create_directories(file.parent_path());
  testing::write_file(file, body);
  ::chmod(file.c_str(), 0755);
}

// Runs a scope with the current folder changed, and changes it back.
class ScopedCwd {
 public:
  // The old folder is stored before the change. The current folder belongs to the whole process,
  // so no other thread may depend on it meanwhile.
  explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

class ProgramPath : public ::testing::Test {
 protected:
  // Must stay the first member: the two paths below are built from it.
  testing::TempDir dir;
  fs::path here = dir / "here";       // becomes the current folder
  fs::path system = dir / "usr bin";  // an absolute PATH folder
  void SetUp() override {
    make_program(here / "lumra-probe");
    make_program(here / "rel" / "lumra-probe");
    make_program(system / "lumra-probe");
  }
};

TEST_F(ProgramPath, CurrentFolderAndRelativeEntriesAreSkipped) {
  ScopedCwd cwd(here);
  // Empty entries, here at both ends and between the double colon, mean the current folder by
  // POSIX rules.
  std::string path_value = ":.:rel:./rel::" + system.native() + ":";
  EXPECT_EQ(find_program_in(path_value, "lumra-probe"), system / "lumra-probe");
  EXPECT_EQ(find_program_in(":.:rel:", "lumra-probe"), std::nullopt);
  EXPECT_EQ(find_program_in("", "lumra-probe"), std::nullopt);
}

TEST_F(ProgramPath, OnlyExecutableRegularFilesOfABareName) {
  testing::write_file(dir / "plain" / "lumra-probe", "not executable");
  fs::create_directories(dir / "folder" / "lumra-probe");
  // The unsuitable folders come first, so they must be passed over without ending the search.
  std::string path_value = (dir / "plain").native() + ":" + (dir / "folder").native() + ":" + system.native();
  EXPECT_EQ(find_program_in(path_value, "lumra-probe"), system / "lumra-probe");
  // "usr bin/lumra-probe" does exist below this folder and is executable; the slash in the name is
  // what rules it out.
  for (const char* name : {"", ".", "..", "usr bin/lumra-probe", "/bin/sh"}) {
    EXPECT_EQ(find_program_in(dir.path().native(), name), std::nullopt) << name;
  }
}

TEST_F(ProgramPath, SpawnByNameNeverStartsTheCurrentFoldersProgram) {
  ScopedCwd cwd(here);
  LinuxProcesses processes;
  {
    // Both entries hold a probe as seen from the current folder, so finding nothing proves they
    // were skipped.
    testing::ScopedEnv path("PATH", std::string(".:rel:"));
    EXPECT_FALSE(processes.find_on_path("lumra-probe"));
    EXPECT_FALSE(processes.run({.program = "lumra-probe"}, {}));
  }
  testing::ScopedEnv path("PATH", ".:" + system.native());
  auto result = processes.run({.program = "lumra-probe"}, {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output, "from " + (system / "lumra-probe").native() + "\n");
}

}  // namespace
}  // namespace lumra::platform::system
