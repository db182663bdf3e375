// The rules check against a stand-in rules server: HTTPS on 127.0.0.1 under
// a made-up name, with a certificate authority made on the spot.
#include "support/test_certs.hpp"
#include "adblock/rules/rules_update.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "adblock/rules/filter_import.hpp"
#include "adblock/rules/rules_cell.hpp"
#include "adblock/rules/rules_file.hpp"
#include "base/http_client.hpp"
#include "base/text.hpp"
#include "support/temp_dir.hpp"

namespace lumra::adblock {
namespace {

using namespace ::lumra::testing::certs;

// The name exists in no DNS. The server certificate is issued for it and the HTTP overrides lead
// it to the local machine.
constexpr const char* kHost = "rules.lumra.test";

// Makes a record as a rules server would offer it. The fingerprint is computed last because it
// covers the fields set above; a test that changes one of them afterwards gets a record that no
// longer verifies.
Rules published(std::string version) {
  Rules r = builtin_rules();
  r.version = std::move(version);
  r.updated = 1'800'000'000;
  r.blocked_hosts = {"published.example"};
  r.sha256 = rules_hash(r);
  return r;
}

// Runs an HTTPS server on its own thread and points the HTTP client at it. Tests fill the answers
// before they send a request, because the handler reads them on the server's thread without a
// lock. The overrides and the rules in force are process-wide, so both are set on the way in and
// reset on the way out.
class RulesServer : public ::testing::Test {
 protected:
  RulesServer() {
    // The server reads its certificate and key when it is constructed, so the files have to be
    // there first.
    write_tls_files(tls.path(), kHost);
    server = std::make_unique<httplib::SSLServer>((tls.path() / "server.pem").c_str(),
                                                  (tls.path() / "server-key.pem").c_str());
    // The pattern catches each path, and the map decides: a known path gets its text, another one
    // gets 404. The caller's User-Agent is kept for the tests to look at.
    server->Get("/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      agent = req.get_header_value("User-Agent");
      auto it = answers.find(req.path);
      if (it == answers.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/json");
    });
    // The system picks a free port, so parallel runs do not collide. Binding before the thread
    // starts means the port is known when the overrides and addresses are built.
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::yield();
    // Supplies the certificate authority to accept, and an entry that maps this host and port to
    // 127.0.0.1. Host and certificate checks can then run as they would against a real server.
    base::set_http_test_overrides({tls.path() / "ca.pem", {std::string(kHost) + ":" + std::to_string(port) + ":127.0.0.1"}});
    (void)current_rules_cell().replace(initial);
  }
  ~RulesServer() override {
    base::clear_http_test_overrides();
    // Stopping makes the listening call return, which lets the join finish. A thread object
    // destroyed while still joinable would end the process.
    server->stop();
    thread.join();
    (void)current_rules_cell().replace(builtin_rules());
  }
  std::string url(const std::string& path) const {
    return "https://" + std::string(kHost) + ":" + std::to_string(port) + path;
  }

  // Kept as a member so that a test can compare the rules in force with the very record that was
  // put there.
  Rules initial = builtin_rules();
  testing::TempDir tls;
  testing::TempDir data;
  std::unique_ptr<httplib::SSLServer> server;
  std::map<std::string, std::string> answers;
  std::string agent;
  int port = 0;
  std::thread thread;
};

// The cases run in order and build on each other. The first one installs 2.0, each refused answer
// must leave 2.0 in force and on disk, and the last one replaces it with 0.9.
TEST_F(RulesServer, AnswersOfTheStandInServer) {
  Rules upper = published("2.0");
  // An upper-case fingerprint is accepted from the server, but the saved file has to hold it in
  // lower case, which the loop checks at its end.
  upper.sha256 = base::to_ascii_upper(upper.sha256);
  Rules older = published("0.9");
  // The fingerprint is computed over the blank version and so is correct; the refusal comes from
  // the version check alone.
  Rules blank = published("   ");
  Rules wrong = published("3.0");
  // The right length and valid hex digits, so it is the comparison that fails and not the format.
  wrong.sha256 = std::string(64, 'a');
  Rules unsigned_rules = published("3.1");
  unsigned_rules.sha256.clear();
  // The huge answer is 11 << 20 = 11534336 bytes, past the limit of 10 MB that the error names.
  // The broken one is cut off after a member name.
  answers = {
      {"/good.json", rules_file_text(upper)},
      {"/older.json", rules_file_text(older)},
      {"/blank.json", rules_file_text(blank)},
      {"/wrong.json", rules_file_text(wrong)},
      {"/unsigned.json", rules_file_text(unsigned_rules)},
      {"/broken.json", "{\"version\": "},
      {"/huge.json", std::string(11u << 20, ' ')},
  };
  struct Case {
    std::string path;
    // Compared as a prefix, because the message for broken JSON goes on with details from the
    // parser.
    std::optional<std::string> error;  // none: success
    std::string version_in_force;
  };
  const std::vector<Case> cases = {
      {"/good.json", std::nullopt, "2.0"},
      {"/missing.json", "Сервер правил ответил кодом 404", "2.0"},
      {"/wrong.json", "Хеш правил не совпадает.", "2.0"},
      {"/unsigned.json", "Хеш правил не совпадает.", "2.0"},
      {"/blank.json", "В правилах нет версии.", "2.0"},
      {"/huge.json", "Не смог прочитать правила: ответ больше 10 МБ", "2.0"},
      {"/broken.json", "Неверный JSON правил: ", "2.0"},
      {"/older.json", std::nullopt, "0.9"},  // no version comparison
  };
  std::uint64_t now = 1'900'000'000;
  for (const auto& c : cases) {
    // Each case gets a time of its own, so a matching last_check proves that this very call wrote
    // the state, whether it succeeded or failed.
    ++now;
    // The blanks around the address must be trimmed before it is checked and used.
    auto result = update_rules("  " + url(c.path) + " ", data.path(), now);
    const RulesState state = load_rules_state(rules_state_path(data.path()));
    EXPECT_EQ(state.last_check, now) << c.path;
    if (c.error) {
      ASSERT_FALSE(result) << c.path;
      EXPECT_TRUE(result.error().starts_with(*c.error)) << c.path << ": " << result.error();
      EXPECT_EQ(state.last_error, result.error());
    } else {
      ASSERT_TRUE(result) << c.path << ": " << result.error();
      // A success clears the error that the previous case left in the state file.
      EXPECT_EQ(state.last_error, "");
    }
    EXPECT_EQ(current_rules().version, c.version_in_force) << c.path;
    // The loader verifies the file and would fall back to the built-in version if it were damaged.
    // Seeing the expected version shows that the file on disk and the rules in memory moved
    // together.
    const Rules on_disk = load_rules_file(rules_file_path(data.path()));
    EXPECT_EQ(on_disk.version, c.version_in_force) << c.path;
    EXPECT_EQ(on_disk.sha256, base::to_ascii_lower(on_disk.sha256));
  }
  EXPECT_EQ(agent, "LUMRA-adblock");
}

TEST_F(RulesServer, PlainHttpAddressesAreRefusedWithoutARequest) {
  agent.clear();
  const std::string plain = "http://" + std::string(kHost) + ":" + std::to_string(port) + "/good.json";
  auto result = update_rules(plain, data.path(), 5);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Адрес должен начинаться с https://: другие адреса не принимаются.");
  // A refused address still counts as a check: the time and the error text are both stored.
  EXPECT_EQ(load_rules_state(rules_state_path(data.path())), (RulesState{5, result.error()}));
  EXPECT_EQ(current_rules(), initial);
  // The filter list download applies the same address rule and gives the same message.
  auto list = fetch_filter_list(plain);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), result.error());
  // The handler sets this for each request it gets, so an empty value means that none arrived.
  EXPECT_EQ(agent, "");
}

TEST_F(RulesServer, FilterListDownloadStopsAtTwelveMebibytes) {
  std::string edge(kFilterListMaxBytes, '!');
  // The new text is 17 characters long and takes the place of 17, so the list keeps its exact
  // size. It holds one real rule, and the rest is a single comment line, since an exclamation mark
  // starts a comment in filter lists.
  edge.replace(0, 17, "||edge.example^\n!");
  // The limit itself is still allowed, and one byte more is refused.
  answers = {{"/edge.txt", edge}, {"/over.txt", edge + "!"}};
  auto got = fetch_filter_list(url("/edge.txt"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->size(), kFilterListMaxBytes);
  auto over = fetch_filter_list(url("/over.txt"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Список фильтров больше 12 МБ.");
  auto missing = fetch_filter_list(url("/none.txt"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Сервер фильтров ответил кодом 404");
}

TEST(RulesState, FileFormsAndDefaults) {
  testing::TempDir dir;
  const auto file = rules_state_path(dir.path());
  ASSERT_TRUE(save_rules_state({1700000000, "нет связи"}, file));
  EXPECT_EQ(testing::read_file(file), "{\n  \"last_check\": 1700000000,\n  \"last_error\": \"нет связи\"\n}");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "adblock-rules-state.json.tmp"));
  EXPECT_EQ(load_rules_state(file), (RulesState{1700000000, "нет связи"}));
  // Replaces just the error text: the time of the last check stays as it was.
  record_rules_error(file, "другая");
  EXPECT_EQ(load_rules_state(file), (RulesState{1700000000, "другая"}));

  // An array and an object with unknown or reordered members are read. The other four give a fully
  // default state: even where last_check could be read as 7, it is not kept when the rest is
  // missing, repeated or invalid. This is stricter than parsing rules, where a missing member
  // takes a default of its own.
  const std::vector<std::pair<std::string, RulesState>> cases = {
      {"[42, \"e\"]", {42, "e"}},
      {"{\"x\": 1, \"last_error\": \"\", \"last_check\": 7}", {7, ""}},
      {"{\"last_check\": 7}", {}},
      {"{\"last_check\": 7, \"last_check\": 8, \"last_error\": \"\"}", {}},
      {"{\"last_check\": ", {}},
      {"{\"last_check\": 7, \"last_error\": \"\xff\"}", {}},
  };
  for (const auto& [text, want] : cases) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(load_rules_state(file), want) << text;
  }
  EXPECT_EQ(load_rules_state(dir.path() / "none.json"), RulesState{});
}

// A check is due once 86400 seconds have passed since the last one: with a stamp of 1000 that is
// at 87400, and not at 87399. A stamp of 0 means never checked and is due at once, even at time 5.
TEST(RulesState, DailyCheckDecisionTable) {
  const std::string url = "https://rules.example/r.json";
  struct Case {
    bool on;
    std::string url;
    // Both are unsigned, so with the clock behind the stamp a plain 999 - 1000 would wrap to a
    // huge number and look overdue. The table requires false there.
    std::uint64_t last, now;
    bool due;
  };
  const std::vector<Case> cases = {
      {true, url, 0, 5, true},                     // never checked
      {true, url, 1000, 1000 + 86'400, true},      // exactly a day
      {true, url, 1000, 1000 + 86'399, false},     // a second short
      {true, url, 1000, 999, false},               // clock behind the stamp
      {true, url, 1000, 0, false},                 // clock before 1970
      {false, url, 0, 5, false},                   // automatic update off
      {true, "   ", 0, 5, false},                  // no address
  };
  for (const auto& c : cases)
    EXPECT_EQ(rules_check_due(c.on, c.url, RulesState{c.last, ""}, c.now), c.due) << c.last << " " << c.now;
}

}  // namespace
}  // namespace lumra::adblock
