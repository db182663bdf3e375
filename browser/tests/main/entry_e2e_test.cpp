// Runs the built `lumra` program with a temporary data folder and reads what
// it wrote.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/live_processes.hpp"
#include "support/lumra_process.hpp"
#include "support/refused_port.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace lumra::entry {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::process_alive;
using testing::read_file;
using testing::write_file;

// Variables the program reads are never inherited from the test's own
// environment; each test names the ones it wants.
const char* const kIsolated[] = {"LUMRA_DATA_DIR", "LUMRA_PRIVATE_TOR", "LUMRA_STARTUP_TRACE", "LUMRA_PERF_TRACE",
                                 "XDG_DATA_HOME", "TMPDIR"};

// The program opens its window and runs until it is closed: the test
// driver closes it as soon as it answers (programs that end by themselves,
// such as the clean-up mode, end first).
int run_lumra(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables) {
  // Every run gets the same base set-up: the built binary, plus the isolated names listed for
  // removal. A name may stand in both `env` and `unset`, as LUMRA_DATA_DIR does in most tests, and
  // the tests depend on the value in `env` winning. The return value is the exit code that callers
  // compare with 0.
  testing::ProcessOptions options;
  options.binary = LUMRA_BINARY;
  options.args = arguments;
  options.env = variables;
  options.unset.assign(std::begin(kIsolated), std::end(kIsolated));
  return testing::run_to_end(std::move(options));
}

// Splits the log at CR LF pairs, so a lone LF stays inside its line and shows up later as
// malformed in `body`. For "a\r\nb\r\n" the pairs are found at 1 and 4, giving "a" and "b";
// `start` is then 6, the size, and the loop ends without adding an empty last line. An empty text
// gives no lines.
std::vector<std::string> log_lines(const fs::path& log) {
  const std::string text = read_file(log);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // A last line without its line end is kept, so a half-written entry is still seen by the
      // checks.
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The text after "[time] LEVEL " of a line, checking the line's form.
std::string body(const std::string& line) {
  // Levels are padded to five characters, so INFO and WARN carry a space inside the first group.
  // Together with the space put back below, "[2000-01-01 00:00:00Z] WARN  x" becomes "WARN  x"
  // with two spaces, while an ERROR line has one. The expected strings in the tests rely on this.
  static const std::regex pattern(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}Z\] (INFO |WARN |ERROR) (.*)$)");
  std::smatch match;
  // A line of the wrong form is returned with a marker instead of failing here, so the caller's
  // comparison fails and prints the whole line.
  if (!std::regex_match(line, match, pattern)) return "<malformed> " + line;
  return match[1].str() + " " + match[2].str();
}

// Lists files, links and folders alike by name, without following links, in whatever order the
// file system gives. Callers that compare more than emptiness must sort first.
std::vector<std::string> guest_entries(const fs::path& temp) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(temp)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("lumra-guest-")) names.push_back(name);
  }
  return names;
}

TEST(EntryEndToEnd, AFirstStartMakesTheDataFolderAndWritesTheStartLines) {
  TempDir base;
  ASSERT_EQ(run_lumra({}, {{"LUMRA_DATA_DIR", base.path().string()}}), 0);

  const fs::path data = base / "Lumra";
  ASSERT_TRUE(fs::is_directory(data));
  // The mask leaves just the nine read, write and execute bits, and these must be exactly 0700:
  // nothing for the group or for others.
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
  const fs::path log = data / "logs" / "lumra.log";
  ASSERT_TRUE(fs::exists(log));

  const auto lines = log_lines(log);
  // This stops the test before the fixed indexes below could read past the end of a short log.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(std::regex_match(body(lines[0]), std::regex(R"(INFO  LUMRA 1\.3\.2 запущен, pid \d+)"))) << lines[0];
  EXPECT_EQ(body(lines[1]), "INFO  профиль: " + data.string());
  EXPECT_EQ(body(lines[2]), "INFO  лог: " + log.string());
  EXPECT_EQ(body(lines[3]), "INFO  профиль: default");
  for (const auto& line : lines) EXPECT_FALSE(body(line).starts_with("<malformed>")) << line;
  EXPECT_EQ(read_file(log).find("WARN"), std::string::npos);
}

// Started where there is no display, the program says so in words of its
// own and ends with a failure, and marks no run: the next start does not
// take it for a crash.
TEST(EntryEndToEnd, WithoutADisplayTheProgramEndsWithAFailureAndMarksNoRun) {
  TempDir base;
  testing::ProcessOptions options;
  options.binary = LUMRA_BINARY;
  options.env = {{"LUMRA_DATA_DIR", base.path().string()}};
  options.unset.assign(std::begin(kIsolated), std::end(kIsolated));
  // Both variables have to go: with either one left, GTK could still reach an X11 or Wayland
  // display and the program would start as usual. `run_lumra` cannot take extra names to remove,
  // so the options are filled in by hand here.
  options.unset.insert(options.unset.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(testing::run_to_end(std::move(options)), 1);
  const fs::path data = base / "Lumra";
  const std::string log = read_file(data / "logs" / "lumra.log");
  EXPECT_NE(log.find("ERROR нет дисплея: GTK не открыл дисплей"), std::string::npos) << log;
  EXPECT_EQ(log.find("ПАНИКА"), std::string::npos) << log;
  for (const auto& entry : fs::recursive_directory_iterator(data)) EXPECT_NE(entry.path().filename(), "run.marker");
}

TEST(EntryEndToEnd, TheBaseFolderFallsBackToXdgDataHome) {
  TempDir base;
  ASSERT_EQ(run_lumra({}, {{"LUMRA_DATA_DIR", ""}, {"XDG_DATA_HOME", base.path().string()}}), 0);
  EXPECT_TRUE(fs::exists(base / "Lumra" / "logs" / "lumra.log"));
}

TEST(EntryEndToEnd, ARefusedProfileIdLogsTheWarnLineAndOpensDefault) {
  TempDir base;
  // The dot makes the id invalid, yet the exit code stays 0. The warning takes index 3 and pushes
  // the profile line to index 4.
  ASSERT_EQ(run_lumra({"--profile", "Work.1"}, {{"LUMRA_DATA_DIR", base.path().string()}}), 0);
  const auto lines = log_lines(base / "Lumra" / "logs" / "lumra.log");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(body(lines[3]),
            "WARN  --profile: недопустимый id (разрешены буквы, цифры, _ и -), открыт профиль по умолчанию");
  EXPECT_EQ(body(lines[4]), "INFO  профиль: default");
}

TEST(EntryEndToEnd, AValidProfileIdIsLogged) {
  TempDir base;
  ASSERT_EQ(run_lumra({"--profile", "Work_1", "https://example.org/"}, {{"LUMRA_DATA_DIR", base.path().string()}}), 0);
  const auto lines = log_lines(base / "Lumra" / "logs" / "lumra.log");
  ASSERT_GE(lines.size(), 4u);
  // Finding the profile line at index 3 also shows that no warning was written before it, as one
  // would have moved it to index 4.
  EXPECT_EQ(body(lines[3]), "INFO  профиль: Work_1");
}

TEST(EntryEndToEnd, ALogOfOneMillionAndOneBytesIsRotatedAtStart) {
  TempDir base;
  const fs::path logs = base / "Lumra" / "logs";
  fs::create_directories(logs);
  // One byte over the limit triggers the rotation. Each old log moves up one number: "two" goes
  // from .2 to .3 and replaces "three", and the big log becomes .1. There was no .1 beforehand, so
  // nothing fills .2 and it must be missing afterwards.
  write_file(logs / "lumra.log", std::string(1'000'001, 'a'));
  write_file(logs / "lumra.log.2", "two");
  write_file(logs / "lumra.log.3", "three");
  ASSERT_EQ(run_lumra({}, {{"LUMRA_DATA_DIR", base.path().string()}}), 0);

  EXPECT_EQ(fs::file_size(logs / "lumra.log.1"), 1'000'001u);
  EXPECT_FALSE(fs::exists(logs / "lumra.log.2"));
  EXPECT_EQ(read_file(logs / "lumra.log.3"), "two");
  const auto lines = log_lines(logs / "lumra.log");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(body(lines[0]).starts_with("INFO  LUMRA 1.3.2 запущен")) << lines[0];
}

TEST(EntryEndToEnd, ALogOfExactlyOneMillionBytesIsAppendedTo) {
  TempDir base;
  const fs::path logs = base / "Lumra" / "logs";
  fs::create_directories(logs);
  // The limit itself still counts as fitting, so this is the largest log that is not rotated.
  write_file(logs / "lumra.log", std::string(1'000'000, 'a'));
  ASSERT_EQ(run_lumra({}, {{"LUMRA_DATA_DIR", base.path().string()}}), 0);
  EXPECT_FALSE(fs::exists(logs / "lumra.log.1"));
  const std::string text = read_file(logs / "lumra.log");
  EXPECT_GT(text.size(), 1'000'000u);
  // The date is only a sample of the right width: the prefix is 29 characters long, so the text
  // must be found at 1'000'029. That holds only if the new entry follows the last 'a' directly,
  // with no line break or other bytes between.
  EXPECT_EQ(text.find("LUMRA 1.3.2 запущен"), 1'000'000u + std::string("[2000-01-01 00:00:00Z] INFO  ").size());
}

TEST(EntryEndToEnd, AnUnwritableLogsFolderLeavesTheLogUnsetAndStartUpGoesOn) {
  TempDir base;
  fs::create_directories(base / "Lumra");
  // A plain file in the folder's place blocks its creation even for root, which permission bits
  // would not do.
  write_file(base / "Lumra" / "logs", "a file where the folder should be");
  EXPECT_EQ(run_lumra({}, {{"LUMRA_DATA_DIR", base.path().string()}}), 0);
  EXPECT_EQ(read_file(base / "Lumra" / "logs"), "a file where the folder should be");
}

TEST(EntryEndToEnd, AGuestSessionLivesInAPrivateTempFolderAndSweepsLeftovers) {
  TempDir base;
  TempDir temp;
  TempDir outside;
  write_file(outside / "keep.txt", "keep");
  // Of the three entries with the guest prefix, this is the one real folder and so the one the
  // sweep may delete. The link leads to a folder with a file in it, so a sweep that followed it
  // would lose keep.txt.
  fs::create_directories(temp / "lumra-guest-7-7" / "logs");
  fs::create_directory_symlink(outside.path(), temp / "lumra-guest-link");
  write_file(temp / "lumra-guest-file", "x");

  ASSERT_EQ(run_lumra({"--guest"}, {{"LUMRA_DATA_DIR", base.path().string()}, {"TMPDIR", temp.path().string()}}), 0);
  // The session's own folder went at its end, the leftover at its start;
  // the link and the file were never ours to delete.
  auto names = guest_entries(temp.path());
  // Directory order is unspecified, so the names are sorted before they are compared with a fixed
  // list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"lumra-guest-file", "lumra-guest-link"}));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  // A guest session logs into its own folder, not the data directory.
  EXPECT_FALSE(fs::exists(base / "Lumra"));
}

// Polls every 50 ms on a clock that does not jump when the system time is set. The condition is
// asked once more after the deadline, so a change during the last sleep still counts. A slow
// `holds` can make the wait longer than `limit`.
bool eventually(const std::function<bool()>& holds, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return holds();
}

// With the installed tor where there is one: it tries to connect through a
// proxy port on this machine that refuses, so nothing leaves the machine.
TEST(EntryEndToEnd, PrivateTorRunsAsAGuestSession) {
  TempDir base;
  TempDir temp;
  testing::RefusedPort proxy;
  ASSERT_EQ(run_lumra({"--private-tor"}, {{"LUMRA_DATA_DIR", base.path().string()},
                                          {"TMPDIR", temp.path().string()},
                                          {"LUMRA_TOR_HTTPS_PROXY", proxy.address()}}),
            0);
  EXPECT_FALSE(fs::exists(base / "Lumra"));
  EXPECT_TRUE(guest_entries(temp.path()).empty());
  EXPECT_EQ(testing::end_leftovers(temp.path()), std::vector<pid_t>{}) << "the Tor of the session ended with it";
}

// The private Tor window with a stand-in Tor that never finishes
// connecting: every way the program ends takes its Tor along.
class PrivateTorEnd : public ::testing::Test {
 protected:
  // GoogleTest runs this even after a failed ASSERT, and the test's local LumraProcess is gone by
  // then. The folders are members and still exist, so a Tor left behind by a failed test can be
  // found through `temp_`.
  void TearDown() override {
    EXPECT_EQ(testing::end_leftovers(temp_.path()), std::vector<pid_t>{}) << "a Tor of this test is left running";
  }
  // The pid file has a folder of its own, so it outlives the guest folder and stays out of what
  // `guest_entries` lists in `temp_`.
  testing::ProcessOptions options() {
    testing::ProcessOptions o;
    o.binary = LUMRA_BINARY;
    o.args = {"--private-tor"};
    o.env = {{"LUMRA_DATA_DIR", base_.path().string()},
             {"TMPDIR", temp_.path().string()},
             {"LUMRA_TOR", (fs::path(LUMRA_TESTS_DIR) / "vpn" / "testing" / "tor_standin.py").string()},
             {"TOR_STANDIN_MODE", "hang"},
             {"TOR_STANDIN_PID_FILE", (pids_.path() / "tor.pid").string()}};
    o.unset.assign(std::begin(kIsolated), std::end(kIsolated));
    return o;
  }
  // The Tor the session started, once it runs.
  pid_t tor_pid() {
    const fs::path file = pids_.path() / "tor.pid";
    // The newline marks a complete number: without waiting for it, a read in the middle of a write
    // could take "12" from "1234". After 60 seconds without one the result is -1, which the
    // callers' ASSERT_GT turns into a failure.
    if (!eventually([&] { return read_file(file).find('\n') != std::string::npos; })) return -1;
    return std::stoi(read_file(file));
  }

  TempDir base_;
  TempDir temp_;
  TempDir pids_;
};

TEST_F(PrivateTorEnd, ClosingTheWindowWhileTorConnectsEndsTorBeforeTheFolderGoes) {
  testing::LumraProcess p(options());
  ASSERT_TRUE(p.wait_driver(std::chrono::seconds(60)));
  const pid_t tor = tor_pid();
  ASSERT_GT(tor, 0);
  ASSERT_TRUE(p.request(R"({"op":"close"})"));
  EXPECT_EQ(p.wait_exit(std::chrono::seconds(60)), 0);
  // There is no polling here on purpose of the check: Tor must already be gone at the moment the
  // program has exited.
  EXPECT_FALSE(process_alive(tor)) << "Tor was ended and waited for before the program's end";
  EXPECT_TRUE(guest_entries(temp_.path()).empty());
}

TEST_F(PrivateTorEnd, ASignalEndsTheProgramInOrderWithItsTor) {
  testing::LumraProcess p(options());
  ASSERT_TRUE(p.wait_driver(std::chrono::seconds(60)));
  const pid_t tor = tor_pid();
  ASSERT_GT(tor, 0);
  ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
  // SIGTERM kills a process that does not handle it, so an exit code of 0 together with the
  // deleted guest folder shows that the program went through its ordinary end.
  EXPECT_EQ(p.wait_exit(std::chrono::seconds(60)), 0);
  EXPECT_FALSE(process_alive(tor));
  EXPECT_TRUE(guest_entries(temp_.path()).empty()) << "the guest folder went as on a close";
}

TEST_F(PrivateTorEnd, TorOutlivesAKilledBrowserOnlyBriefly) {
  testing::LumraProcess p(options());
  ASSERT_TRUE(p.wait_driver(std::chrono::seconds(60)));
  const pid_t tor = tor_pid();
  ASSERT_GT(tor, 0);
  ASSERT_EQ(::kill(p.pid(), SIGKILL), 0);
  ASSERT_TRUE(p.wait_exit(std::chrono::seconds(60)));
  // SIGKILL cannot be handled, so the browser has no chance to end Tor or to delete its guest
  // folder. Tor has to notice the loss itself, which takes a moment; hence the polling, and no
  // check of the temp folder.
  EXPECT_TRUE(eventually([&] { return !process_alive(tor); }, std::chrono::seconds(30)))
      << "Tor ends by itself once its owner is gone";
}

TEST(EntryEndToEnd, CleanupModeDeletesAGuestFolderAndWritesNothing) {
  TempDir base;
  TempDir temp;
  const fs::path folder = temp / "lumra-guest-1-2";
  fs::create_directories(folder / "logs");
  write_file(folder / "logs" / "lumra.log", "x");
  ASSERT_EQ(run_lumra({"--cleanup-guest", folder.string()},
                      {{"LUMRA_DATA_DIR", base.path().string()}, {"TMPDIR", temp.path().string()}}),
            0);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(base / "Lumra"));
}

TEST(EntryEndToEnd, CleanupModeLeavesAFolderOutsideTheTempFolder) {
  TempDir base;
  TempDir temp;
  TempDir other;
  const fs::path folder = other / "lumra-guest-1-2";
  fs::create_directory(folder);
  // A refusal also exits with 0, so only the folder's presence tells it apart from a deletion.
  ASSERT_EQ(run_lumra({"--cleanup-guest", folder.string()},
                      {{"LUMRA_DATA_DIR", base.path().string()}, {"TMPDIR", temp.path().string()}}),
            0);
  EXPECT_TRUE(fs::exists(folder));
}

TEST(EntryEndToEnd, CleanupGuestAsTheLastArgumentEndsAtOnce) {
  TempDir base;
  // The option has no path after it, so there is nothing to delete, and the program must not fall
  // through to a normal start, which would create the Lumra folder in the base.
  ASSERT_EQ(run_lumra({"--cleanup-guest"}, {{"LUMRA_DATA_DIR", base.path().string()}}), 0);
  EXPECT_TRUE(fs::is_empty(base.path()));
}

}  // namespace
}  // namespace lumra::entry
