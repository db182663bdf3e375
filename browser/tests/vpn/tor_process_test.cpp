// Tor's start against a stand-in program that writes tor's bootstrap lines
// and then serves SOCKS5, and the configuration it is given.
#include "vpn/tor_process.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/live_processes.hpp"
#include "support/temp_dir.hpp"
#include "vpn/socks/socks_bridge.hpp"
#include "vpn/testing/loopback_servers.hpp"
#include "vpn/testing/socks_test_client.hpp"

namespace lumra::vpn::tor {
namespace {

namespace fs = std::filesystem;
using lumra::testing::TempDir;
using lumra::testing::read_file;
using lumra::testing::write_file;

fs::path standin() { return fs::path(LUMRA_TESTS_DIR) / "vpn" / "testing" / "tor_standin.py"; }

class TorStart : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("TOR_STANDIN_MODE");
    // This runs after a failed assertion too, and before dir_ is destroyed, so the folder's path
    // can still identify the processes that belong to it.
    EXPECT_EQ(lumra::testing::end_leftovers(dir_.path()), std::vector<pid_t>{}) << "a Tor of this test is left running";
  }

  TorStartRequest request(const char* mode, std::uint64_t limit = 60) {
    ::setenv("TOR_STANDIN_MODE", mode, 1);
    TorStartRequest r;
    r.program = standin();
    r.data_dir = dir_.path() / "tor-data";
    r.limit_secs = limit;
    // Copies of the request share this flag, so setting it through one copy cancels a start that
    // was given another.
    r.cancelled = std::make_shared<std::atomic<bool>>(false);
    r.poll = std::chrono::milliseconds(50);
    return r;
  }

  TempDir dir_;
};

TEST_F(TorStart, ABootstrappedTorCarriesTheBridgesConnections) {
  auto tor = start_tor_process(request("ok"));
  ASSERT_TRUE(tor.has_value()) << tor.error();
  const std::string torrc = read_file(dir_.path() / "tor-data" / "torrc");
  // The newline is part of the search so that a port cannot match as the beginning of a longer
  // one: 905 would otherwise be found in 9050.
  EXPECT_NE(torrc.find("SocksPort 127.0.0.1:" + std::to_string(tor->socks_port()) + "\n"), std::string::npos) << torrc;

  testing::LoopbackServer site(testing::echo_handler);
  auto bridge = socks::SocksBridge::start(socks::route::Tor{tor->socks_port()}, {});
  ASSERT_TRUE(bridge.has_value());
  auto client = testing::open_client((*bridge)->port());
  ASSERT_EQ(testing::socks_connect(client, testing::domain_request("site.test", site.port())), 0);
  EXPECT_TRUE(testing::echo_round_trip(client, "through tor"));
  // The log holds the host name, not an address, which shows that the bridge passed the name on
  // unresolved and left the lookup to Tor's side.
  EXPECT_EQ(read_file(dir_.path() / "tor-data" / "standin-connections.log"),
            "site.test:" + std::to_string(site.port()) + "\n");

  const int pid = tor->pid();
  tor->end();
  // Signal 0 sends nothing and only tests whether the pid exists. It would still succeed for a
  // zombie, so its failure shows that the child was reaped as well as stopped.
  EXPECT_NE(::kill(pid, 0), 0) << "the child is gone once ended";
}

TEST_F(TorStart, FailureTimeoutAndCancelEachEndTheChildWithTheirText) {
  auto failed = start_tor_process(request("fail"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("tor завершился с кодом exit code: 3. ")) << failed.error();
  EXPECT_NE(failed.error().find("Address already in use"), std::string::npos) << "the log's tail is shown";

  // With a limit of one second the hang mode cannot finish its bootstrap, so the text has to be
  // the timeout's, with the limit filled in.
  auto late = start_tor_process(request("hang", 1));
  ASSERT_FALSE(late.has_value());
  EXPECT_TRUE(late.error().starts_with("Tor не подключился за 1 секунд. ")) << late.error();

  auto r = request("hang");
  r.cancelled->store(true);
  auto cancelled = start_tor_process(r);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), text_tor_cancelled);

  r.program = dir_.path() / "no-such-tor";
  // The request is reused, so the flag is cleared; left set, it could yield the cancellation text
  // in place of the launch error.
  r.cancelled->store(false);
  auto missing = start_tor_process(r);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("Не удалось запустить tor: ")) << missing.error();
}

TEST_F(TorStart, APrivateSessionsFolderGoesWithItsTor) {
  auto r = request("ok");
  r.private_session = true;
  auto tor = start_tor_process(r);
  ASSERT_TRUE(tor.has_value()) << tor.error();
  // The torrc has to be read before end(), which removes the whole data folder of a private
  // session.
  EXPECT_NE(read_file(r.data_dir / "torrc").find("AvoidDiskWrites 1\n"), std::string::npos);
  tor->end();
  EXPECT_FALSE(fs::exists(r.data_dir));
}

// A tor given as a wrapper script that runs the real one as its child:
// ending it (here at the time limit) ends both.
TEST_F(TorStart, ATorStartedThroughAWrapperEndsWhole) {
  const fs::path wrapper = dir_.path() / "tor-wrapper";
  write_file(wrapper, "#!/bin/sh\n\"" + standin().string() + "\" \"$@\"\nexit $?\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  auto r = request("hang", 1);
  r.program = wrapper;
  auto late = start_tor_process(r);
  ASSERT_FALSE(late.has_value());
  EXPECT_TRUE(late.error().starts_with("Tor не подключился за 1 секунд. ")) << late.error();
  EXPECT_EQ(lumra::testing::processes_naming_after(dir_.path(), std::chrono::seconds(20)), std::vector<pid_t>{})
      << "the wrapper's tor is left";
}

// The App's end waits for a start still bootstrapping to end its child, and
// ends a child that was handed over but never taken.
TEST_F(TorStart, TheSlotsEndLeavesNoChildOfAnyStart) {
  // One start in flight: the share that the slot also holds, and the thread running it. The thread
  // must be joined before this is destroyed, or std::thread terminates the program.
  struct Started {
    std::shared_ptr<TorStartShare> share = std::make_shared<TorStartShare>();
    std::thread worker;
  };
  TorSlot slot;
  auto begin = [&](const char* mode, const fs::path& data) {
    auto r = request(mode);
    r.data_dir = data;
    Started s;
    // The aliasing constructor points at the flag inside the share but owns the whole share.
    // Cancelling through the share therefore reaches this request, and the flag lives as long as
    // the request does.
    r.cancelled = std::shared_ptr<std::atomic<bool>>(s.share, &s.share->cancelled);
    // The thread gets its own copies of the request and the share pointer, because s leaves this
    // scope while the thread is still running.
    s.worker = std::thread([r, share = s.share] {
      auto result = start_tor_process(r);
      std::optional<TorProcess> started;
      // A failed start leaves the optional empty; finish_start is called either way, so a waiter
      // learns of the end in both cases.
      if (result) started.emplace(std::move(*result));
      (void)finish_start(*share, started);
    });
    slot.starts.push_back(s.share);
    return s;
  };
  // The file is there a moment before its number is.
  auto pid_of = [](const fs::path& data) {
    // Up to 1200 × 50 ms = 60 seconds. If the file stays empty, atoi gives 0, which the caller
    // rejects; this matters because kill() with pid 0 addresses the caller's own process group.
    for (int i = 0; i < 1200 && read_file(data / "standin.pid").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::atoi(read_file(data / "standin.pid").c_str());
  };

  // The first start is awaited before the second begins. By then its child has been handed over
  // with nobody taking it, and the mode variable can change without affecting it.
  Started handed = begin("ok", dir_.path() / "handed");
  {
    std::unique_lock lock(handed.share->mutex);
    ASSERT_TRUE(handed.share->changed.wait_for(lock, std::chrono::seconds(60), [&] { return handed.share->finished; }));
  }
  const int handed_pid = handed.share->child;
  ASSERT_GT(handed_pid, 0);
  Started waiting = begin("hang", dir_.path() / "waiting");
  const int waiting_pid = pid_of(dir_.path() / "waiting");
  ASSERT_GT(waiting_pid, 0);

  // At this point the slot holds one finished start and one still bootstrapping, so a single call
  // has to deal with both.
  slot.end_all(TorSlot::kEndWait);
  EXPECT_TRUE(waiting.share->finished) << "the end waited for the start in flight";
  EXPECT_NE(::kill(waiting_pid, 0), 0) << "the bootstrapping child was ended and reaped";
  EXPECT_NE(::kill(handed_pid, 0), 0) << "the child nobody took was ended and reaped";
  EXPECT_TRUE(slot.starts.empty());
  handed.worker.join();
  // Joined only after end_all, which is what stops this start; joining earlier would sit out the
  // 60-second limit of the request.
  waiting.worker.join();
}

// Killed outright, the browser cannot end Tor: Tor watches its owner.
TEST_F(TorStart, TorEndsByItselfOnceItsOwnerIsGone) {
  // The forked child plays the browser. It only pauses, and _exit keeps it from running the test
  // program's own cleanup if a signal handler ever wakes it.
  const pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    ::pause();
    ::_exit(0);
  }
  auto r = request("hang");
  r.owner_pid = owner;
  std::thread kill_owner([&] {
    for (int i = 0; i < 600 && !fs::exists(r.data_dir / "standin.pid"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(owner, SIGKILL);
    ::waitpid(owner, nullptr, 0);
  });
  auto tor = start_tor_process(r);  // the child's exit ends the wait
  kill_owner.join();
  ASSERT_FALSE(tor.has_value());
  EXPECT_NE(read_file(r.data_dir / "torrc").find("__OwningControllerProcess " + std::to_string(owner) + "\n"),
            std::string::npos);
  // Exit code 0 tells the child's own orderly exit apart from the time limit, which has a
  // different text.
  EXPECT_TRUE(tor.error().starts_with("tor завершился с кодом exit code: 0. ")) << tor.error();
}

// Killed outright, the program takes its Tor along at once, with no owner
// named in the torrc: Tor is the child of a thread that ends only with the
// program, and the kernel ends the child with it.
TEST_F(TorStart, AProgramKilledOutrightTakesItsTorAlong) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's child is a fresh run of this program: it keeps the
  // test's folder, which it finds already set.
  ::setenv("LUMRA_TEST_SHARED_DIR", dir_.path().c_str(), 0);
  // Both runs take the folder from the variable rather than from dir_, so the parent later reads
  // the same pid file that the killed run waited for.
  const fs::path shared = std::getenv("LUMRA_TEST_SHARED_DIR");
  auto r = request("hang");
  r.data_dir = shared / "tor-data";
  const fs::path pid_file = r.data_dir / "standin.pid";
  // The start blocks in hang mode, so it runs on a detached thread while this block waits for the
  // pid. SIGKILL then ends the run without any destructor that could stop Tor first.
  EXPECT_EXIT(
      {
        std::thread([r] { (void)start_tor_process(r); }).detach();
        for (int i = 0; i < 1200 && read_file(pid_file).empty(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(::getpid(), SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  ::unsetenv("LUMRA_TEST_SHARED_DIR");
  const pid_t tor = std::atoi(read_file(pid_file).c_str());
  ASSERT_GT(tor, 0) << "the stand-in never started";
  // The kernel's end of it, not a poll: a few seconds are plenty on a busy machine.
  for (int i = 0; i < 100 && lumra::testing::process_alive(tor); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(lumra::testing::process_alive(tor)) << "Tor outlived its program";
}

TEST(TorConfig, TheTorrcAndTheLookup) {
  TempDir dir;
  // The whole text is compared, so the order of lines and the quoting count too. The country " de
  // " is trimmed and upper-cased to {DE}.
  const std::string torrc = write_torrc({9050, 9051, dir.path() / "data", dir.path() / "data" / "tor.log", " de ",
                                         std::nullopt, std::nullopt, false});
  const std::string d = dir.path().string();
  EXPECT_EQ(torrc, "SocksPort 127.0.0.1:9050\nControlPort 127.0.0.1:9051\nCookieAuthentication 1\nClientOnly 1\n"
                   "SafeLogging 1\nDataDirectory \"" + d + "/data\"\nLog notice file " + d +
                       "/data/tor.log\nExitNodes {DE}\nStrictNodes 1\n");
  // "DEU" is not a two-letter code, so the exit line is left out altogether and the rest is still
  // written.
  EXPECT_EQ(write_torrc({1, 2, "d", "l", "DEU", std::nullopt, std::nullopt, false}).find("ExitNodes"), std::string::npos);

  EXPECT_EQ(normalize_tor_country(" us "), "US");
  EXPECT_EQ(normalize_tor_country(""), "");
  // An unusable code gives no value, which differs from the empty string above: that one is
  // accepted as it stands.
  EXPECT_FALSE(normalize_tor_country("U1"));
  EXPECT_EQ(https_proxy_value(" proxy.local:+3128 "), "proxy.local:+3128");
  // The bad values cover a missing host or port, a space inside, a negative port and 65536, one
  // above the highest port.
  for (const char* bad : {"", "proxy", ":3128", "proxy:", "proxy:65536", "pro xy:80", "proxy:-1"})
    EXPECT_FALSE(https_proxy_value(bad)) << bad;
  EXPECT_EQ(bootstrap_limit(std::nullopt), 90u);
  EXPECT_EQ(bootstrap_limit("+5"), 5u);
  // A limit that does not parse falls back to 90 as a missing one does. A plus sign is accepted,
  // but a leading space is not trimmed.
  EXPECT_EQ(bootstrap_limit(" 5"), 90u);

  // PATH entries that are relative (the current folder) never give the program.
  write_file(dir / "tor", "#!/bin/sh\n");
  fs::create_directories(dir / "bin");
  const fs::path old = fs::current_path();
  // With this as the current folder, the entries "" and "." would both reach the tor file written
  // above, so the lookup must skip them on purpose. The old folder is restored before dir is
  // removed.
  fs::current_path(dir.path());
  EXPECT_FALSE(find_tor({"", std::nullopt, std::string(":.:bin:/nonexistent"), {}}));
  fs::current_path(old);
  EXPECT_EQ(find_tor({"", std::nullopt, ":" + d + ":/nonexistent", {}}), dir / "tor");
  EXPECT_EQ(find_tor({"  " + (dir / "tor").string() + " ", std::nullopt, std::nullopt, {}}), dir / "tor");
  EXPECT_FALSE(find_tor({(dir / "bin").string(), std::nullopt, std::nullopt, {}})) << "a folder is no program";
}

// Debian's tor, where installed, accepts the configuration we write.
TEST(TorConfig, DebiansTorAcceptsTheTorrc) {
  const auto tor = find_tor({"", std::nullopt, std::string("/usr/bin:/usr/sbin"), {}});
  if (!tor) GTEST_SKIP() << "tor is not installed";
  TempDir dir;
  write_file(dir / "torrc", write_torrc({19050, 19051, dir.path() / "data", dir.path() / "tor.log", "NL",
                                         std::nullopt, std::nullopt, true}));
  // Only Tor's exit status counts. The quotes keep a path with spaces as one argument.
  const std::string command = tor->string() + " --verify-config -f '" + (dir / "torrc").string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace lumra::vpn::tor
