/*
 * Checks the in-memory system services that other tests rely on, together with the guard that
 * holds back events while a nested loop runs. A test scripts a fake through its own handle, such
 * as queued answers or failure switches, and calls it through the matching service as production
 * code would. The guard's hooks are global, so each test that sets them must also clear them
 * before the objects they refer to are gone.
 */
#include "platform/system/fake/fake_system.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/system/nested_loop_guard.hpp"

namespace lumra::platform::system {
namespace {

using namespace std::chrono_literals;

// A stand-in for the event loop's side of the seam: events that arrive
// while held wait in `held` and are applied in order on release.
class HoldingLoop {
 public:
  HoldingLoop() {
    // Both hooks capture this object, and the destructor replaces them so that no later guard
    // calls into a dead loop.
    set_nested_loop_hooks({[this] { holding_ = true; },
                           [this] {
                             // Held events are appended behind those already applied, which keeps
                             // the order of arrival. The list is then emptied so that the next
                             // release does not repeat them.
                             holding_ = false;
                             for (auto& event : held_) applied.push_back(event);
                             held_.clear();
                           }});
  }
  ~HoldingLoop() { set_nested_loop_hooks({}); }

  void post(const std::string& event) {
    if (holding_) {
      held_.push_back(event);
    } else {
      applied.push_back(event);
    }
  }
  std::vector<std::string> applied;

 private:
  bool holding_ = false;
  std::vector<std::string> held_;
};

TEST(NestedLoopGuard, EventsDuringADialogWaitUntilItCloses) {
  HoldingLoop loop;
  auto fake = fake::make_fake_system();
  // One queued answer serves one dialog. With the queue empty, the choose_folder call below counts
  // as cancelled.
  fake.dialogs->answers.push_back("/home/u/backup.json");
  fake.dialogs->while_open = [&] {
    loop.post("download-progress");
    // Runs while the dialog is open: the event just posted must still be waiting, so only "before"
    // has been applied.
    EXPECT_EQ(loop.applied, (std::vector<std::string>{"before"}));
  };
  loop.post("before");
  auto chosen = fake.services.dialogs->save_file({.title = "Сохранить", .filters = {{"JSON", {"*.json"}}},
                                                  .default_name = "backup.json"});
  EXPECT_EQ(chosen, std::filesystem::path("/home/u/backup.json"));
  EXPECT_EQ(loop.applied, (std::vector<std::string>{"before", "download-progress"}));
  ASSERT_EQ(fake.dialogs->save_requests.size(), 1u);
  EXPECT_EQ(fake.dialogs->save_requests[0].default_name, "backup.json");
  // Nothing queued: the user cancelled.
  fake.dialogs->while_open = nullptr;
  EXPECT_EQ(fake.services.dialogs->choose_folder({}), std::nullopt);
}

// Only the outermost guard calls the hooks: depth 2 still means one hold, and leaving the inner
// scope releases nothing.
TEST(NestedLoopGuard, NestedScopesHoldAndReleaseOnce) {
  int holds = 0, releases = 0;
  set_nested_loop_hooks({[&] { ++holds; }, [&] { ++releases; }});
  {
    NestedLoopGuard outer;
    {
      NestedLoopGuard inner;
      EXPECT_EQ(nested_loop_depth(), 2);
    }
    EXPECT_EQ(releases, 0);
  }
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(nested_loop_depth(), 0);
  // The hooks refer to local counters, so they are cleared before the test returns.
  set_nested_loop_hooks({});
  NestedLoopGuard without_hooks;  // does nothing
}

TEST(FakeClipboard, ReadsInsideANestedLoopAndRefusesEmptyText) {
  HoldingLoop loop;
  auto fake = fake::make_fake_system();
  // Empty text is refused and leaves nothing behind, as the next read shows.
  EXPECT_FALSE(fake.services.clipboard->write_text(""));
  EXPECT_EQ(fake.services.clipboard->read_text(), std::nullopt);
  EXPECT_TRUE(fake.services.clipboard->write_text("https://example.org"));
  fake.clipboard->while_reading = [&] { loop.post("tick"); };
  EXPECT_EQ(fake.services.clipboard->read_text(), "https://example.org");
  EXPECT_EQ(loop.applied, (std::vector<std::string>{"tick"}));
  fake.clipboard->refuse_writes = true;
  EXPECT_FALSE(fake.services.clipboard->write_text("x"));
}

TEST(FakeProcesses, WorkerStartsAChildThatTheTestEnds) {
  auto fake = fake::make_fake_system();
  fake.processes->add_program("tor", "/usr/bin/tor");
  auto& processes = *fake.services.processes;
  std::optional<ExitStatus> seen;
  // wait() blocks until the child ends, so it runs on a second thread while the test plays the
  // part of the operating system.
  std::thread worker([&] {
    auto tor = processes.find_on_path("tor");
    auto child = processes.spawn({.program = *tor, .args = {"-f", "/data/tor-data/torrc"}});
    seen = (*child)->wait();
  });
  // The child appears only once the worker has spawned it, so front() may be used only after this
  // wait succeeds.
  ASSERT_TRUE(fake.processes->wait_for_children(1, 10s));
  auto state = fake.processes->children().front();
  EXPECT_EQ(state->options().args, (std::vector<std::string>{"-f", "/data/tor-data/torrc"}));
  state->exit({.code = 1, .signal = std::nullopt});
  // The join makes the worker's write to seen visible here, so the result is compared only
  // afterwards.
  worker.join();
  EXPECT_EQ(seen, (ExitStatus{.code = 1, .signal = std::nullopt}));
}

TEST(FakeProcesses, EndProcessKillsWhenTerminateIsIgnored) {
  auto fake = fake::make_fake_system();
  auto stubborn = fake.services.processes->spawn({.program = "/usr/bin/tor"});
  auto polite = fake.services.processes->spawn({.program = "/usr/bin/tor"});
  // Children are listed in the order they were spawned: 0 is the stubborn one, 1 the polite one.
  auto children = fake.processes->children();
  children[1]->end_on_terminate({.code = 0, .signal = std::nullopt});
  // The stubborn child ignores the request to terminate, so after the 10 ms of grace it is killed,
  // which shows as signal 9 (SIGKILL). The polite one ends with code 0 and is never killed.
  EXPECT_EQ(end_process(**stubborn, 10ms).signal, 9);
  EXPECT_TRUE(children[0]->terminated());
  EXPECT_TRUE(children[0]->killed());
  EXPECT_EQ(end_process(**polite, 10ms).code, 0);
  EXPECT_FALSE(children[1]->killed());
}

TEST(FakeProcesses, RunsSelfStartsAndFailures) {
  auto fake = fake::make_fake_system();
  auto& processes = *fake.services.processes;
  // Without an on_run handler a run fails, so a test cannot start a program it has not planned
  // for.
  EXPECT_FALSE(processes.run({.program = "where"}, {}));
  fake.processes->on_run([](const SpawnOptions&) -> std::expected<RunResult, std::string> {
    // The handler returns 100 characters and says nothing was cut. The fake applies the caller's
    // limit of 10 itself and sets the truncated flag.
    return RunResult{.status = {.code = 0, .signal = std::nullopt}, .output = std::string(100, 'x'), .truncated = false};
  });
  auto capped = processes.run({.program = "x"}, {.max_output = 10});
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->output.size(), 10u);
  EXPECT_TRUE(capped->truncated);

  EXPECT_FALSE(processes.start_self({"--guest"}));  // own file unknown
  fake.processes->set_own_executable("/opt/lumra/lumra");
  ASSERT_TRUE(processes.start_self({"--private-tor"}, {{"LUMRA_PRIVATE_TOR", "1"}}));
  auto detached = fake.processes->detached();
  // Exactly one entry: the failed start_self above must not have been recorded.
  ASSERT_EQ(detached.size(), 1u);
  EXPECT_EQ(detached[0].program, "/opt/lumra/lumra");
  EXPECT_EQ(detached[0].args, (std::vector<std::string>{"--private-tor"}));
  fake.processes->fail_starts("no memory");
  EXPECT_FALSE(processes.spawn({.program = "/bin/x"}));
  EXPECT_FALSE(processes.start_detached({.program = "/bin/x"}));
}

TEST(FakeSystem, DesktopFiguresAndRandomAreScriptable) {
  auto fake = fake::make_fake_system();
  fake.desktop->folders[UserFolder::downloads] = "/home/u/Downloads";
  EXPECT_EQ(fake.services.desktop->user_folder(UserFolder::downloads), std::filesystem::path("/home/u/Downloads"));
  EXPECT_EQ(fake.services.desktop->user_folder(UserFolder::pictures), std::nullopt);
  // Like the real desktop, the fake then opens the parent folder and still reports success.
  fake.desktop->no_file_manager = true;
  ASSERT_TRUE(fake.services.desktop->show_in_folder("/home/u/Downloads/a.zip"));
  EXPECT_EQ(fake.desktop->opened_paths, (std::vector<std::filesystem::path>{"/home/u/Downloads"}));
  fake.desktop->failure = "no launcher";
  EXPECT_FALSE(fake.services.desktop->open_url("https://example.org"));

  fake.figures->set_children({1001, 1002});
  fake.figures->set_usage(1001, {.private_bytes = 5, .cpu_time = 7});
  // The own process comes first, followed by the children in the order given.
  EXPECT_EQ(fake.services.figures->process_tree(), (std::vector<int>{fake::FakeFigures::kOwnPid, 1001, 1002}));
  // 1002 is in the tree but has no usage set, so it reports the default values.
  EXPECT_EQ(fake.services.figures->process_usage(1002), ProcessUsage{});
  fake.figures->set_session_lock(SessionLock::locked);
  EXPECT_EQ(fake.services.figures->session_lock(), SessionLock::locked);

  std::array<std::uint8_t, 3> bytes{};
  ASSERT_TRUE(fake.services.random->fill(bytes));
  // The fake random source counts up from 0, so tests can predict its bytes.
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 3>{0, 1, 2}));
  fake.random->failure = "no entropy";
  EXPECT_FALSE(fake.services.random->fill(bytes));
}

}  // namespace
}  // namespace lumra::platform::system
