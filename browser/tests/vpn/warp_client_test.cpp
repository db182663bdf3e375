// WARP's client as the route sees it, against a table of client answers.
#include "vpn/warp_client.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lumra::vpn::warp {
namespace {

// A client that answers from a table ("" = success with no output; a
// missing entry fails) and records the calls.
struct FakeClient {
  // The key is the argument list joined by single spaces, so {"proxy", "port", "40000"} is looked
  // up as "proxy port 40000". A value may also be an error, for a command that fails with a given
  // text.
  std::map<std::string, std::expected<std::string, std::string>> answers;
  std::vector<std::string> calls;
  WarpRunner runner() {
    // The runner refers to this object, so the client must outlive it; in return, answers can be
    // changed after the runner was made.
    return [this](const std::vector<std::string>& args) -> std::expected<std::string, std::string> {
      std::string line;
      for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
      // Recorded before the lookup, so calls that fail appear in the list too.
      calls.push_back(line);
      const auto found = answers.find(line);
      if (found == answers.end()) return std::unexpected("unknown command");
      return found->second;
    };
  }
};

TEST(WarpStatus, TheStateWordsAndTheProxyCheck) {
  struct Case {
    const char* status;
    const char* settings;
    const char* state;
    bool proxy_ok;
    std::uint16_t port;
  };
  // The proxy counts as usable only when the client is connected, the mode is proxy in either
  // letter case, and the port is valid. The port 70000 must give 0, not the 4464 that a cut to 16
  // bits would leave. Settings may also sit one level down, and the status may be plain text; a
  // status with no known state word becomes "Unknown".
  const Case cases[] = {
      {R"({"status":"Connected"})", R"({"operation_mode":"Proxy","proxy_port":40000})", "Connected", true, 40000},
      {R"({"status":"Connected"})", R"({"settings":{"operation_mode":"proxy","proxy_port":41000}})", "Connected", true, 41000},
      {R"({"status":"Connected"})", R"({"operation_mode":"Warp","proxy_port":40000})", "Connected", false, 0},
      {R"({"status":"Connected"})", R"({"operation_mode":"proxy","proxy_port":70000})", "Connected", false, 0},
      {R"({"status":"Connected"})", R"({"operation_mode":"proxy"})", "Connected", false, 0},
      {"Status update: Connected\n", R"({"operation_mode":"proxy","proxy_port":40000})", "Connected", true, 40000},
      {R"({"status":"Connecting"})", "", "Connecting", false, 0},
      {R"({"status":"Disconnected","reason":"Manual"})", "", "Disconnected", false, 0},
      {"Status update: Disconnected", "", "Disconnected", false, 0},
      {R"({"status":"Disconnecting"})", "", "Disconnecting", false, 0},
      {R"({"status":"Registration missing"})", "", "Unknown", false, 0},
      {"not json at all", "", "Unknown", false, 0},
  };
  for (const Case& c : cases) {
    FakeClient client;
    client.answers["-j status"] = std::string(c.status);
    // An empty settings text leaves the entry out, so asking for the settings would fail. Those
    // rows must still report ran as true.
    if (*c.settings) client.answers["-j settings"] = std::string(c.settings);
    const StatusRead read = read_status(client.runner());
    SCOPED_TRACE(c.status);
    EXPECT_TRUE(read.ran);
    EXPECT_EQ(read.state, c.state);
    EXPECT_EQ(read.proxy_ok, c.proxy_ok);
    EXPECT_EQ(read.port, c.port);
  }
  FakeClient broken;
  const StatusRead failed = read_status(broken.runner());
  // A client that cannot be run is "Error" with the runner's text as the reason, distinct from the
  // "Unknown" of an answer that was not understood.
  EXPECT_FALSE(failed.ran);
  EXPECT_EQ(failed.state, "Error");
  EXPECT_EQ(failed.reason, "unknown command");

  FakeClient reasons;
  reasons.answers["-j status"] = std::string(R"({"status":"Disconnected","reason":"Manual"})");
  EXPECT_EQ(read_status(reasons.runner()).reason, "Manual");
}

TEST(WarpActions, ConnectPutsTheClientIntoProxyModeFirst) {
  FakeClient client;
  client.answers["-j settings"] = std::string(R"({"operation_mode":"Warp","proxy_port":4000})");
  client.answers["mode proxy"] = std::string();
  client.answers["proxy port 40000"] = std::string();
  client.answers["connect"] = std::string();
  const ToggleResult ok = toggle(client.runner(), "connect", nullptr);
  // The order matters: the mode and port are set before connecting, so the connection comes up as
  // a proxy from the start. The client's own port 4000 is replaced by 40000.
  EXPECT_EQ(client.calls, (std::vector<std::string>{"-j settings", "mode proxy", "proxy port 40000", "connect"}));
  EXPECT_TRUE(ok.proxy_ok);
  EXPECT_EQ(ok.port, kProxyPort);
  EXPECT_FALSE(ok.failed);
  EXPECT_EQ(ok.message, "WARP подключён через локальный прокси.");

  // An older client without JSON settings gets its own commands.
  FakeClient old;
  // The answer is not JSON, which selects the older command names. The table has no entry for
  // either set- command, so both fail, and the toggle must still go on to connect and succeed.
  old.answers["-j settings"] = std::string("Mode: Warp");
  old.answers["connect"] = std::string();
  EXPECT_FALSE(toggle(old.runner(), "connect", nullptr).failed);
  EXPECT_EQ(old.calls, (std::vector<std::string>{"-j settings", "set-mode proxy", "set-proxy-port 40000", "connect"}));

  FakeClient refusing;
  refusing.answers["-j settings"] = std::string(R"({"operation_mode":"Warp"})");
  // Here the client does understand JSON settings, so a refused mode change is final: the result
  // fails and carries the client's own reason after the fixed text.
  refusing.answers["mode proxy"] = std::unexpected(std::string("not registered"));
  const ToggleResult failed = toggle(refusing.runner(), "connect", nullptr);
  EXPECT_TRUE(failed.failed);
  EXPECT_FALSE(failed.proxy_ok);
  EXPECT_EQ(failed.message, "не удалось включить режим прокси WARP: not registered");

  FakeClient off;
  off.answers["disconnect"] = std::string();
  const ToggleResult down = toggle(off.runner(), "disconnect", nullptr);
  EXPECT_FALSE(down.proxy_ok);
  EXPECT_EQ(down.message, "WARP отключён.");
  // An action other than the known ones is reported as a failure.
  EXPECT_TRUE(toggle(off.runner(), "explode", nullptr).failed);
}

}  // namespace
}  // namespace lumra::vpn::warp
