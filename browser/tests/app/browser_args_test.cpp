/*
 * Checks the command-line text built for the web engine from two switches and two port variables,
 * together with the values returned beside it. The helpers cut one comma list out of that text, so
 * the tests compare how many names it holds, and only its ends and order are spelled out.
 */
#include <gtest/gtest.h>

#include "app/browser_args.hpp"

namespace lumra::app {
namespace {

base::EnvConfig env_with(std::optional<std::string> lumra, std::optional<std::string> fenik) {
  base::EnvConfig env;
  env.lumra_cdp_port = std::move(lumra);
  env.fenik_cdp_port = std::move(fenik);
  return env;
}

// The text must contain from: otherwise npos plus its length wraps round to a small, wrong offset.
// Without a closing character the rest of the text is returned.
std::string between(const std::string& text, const std::string& from, char to) {
  const auto start = text.find(from) + from.size();
  return text.substr(start, text.find(to, start) - start);
}

// Commas plus one: "a,b,c" gives 3, and an empty list still counts as 1.
std::size_t count_names(const std::string& list) { return static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1; }

TEST(BrowserArgs, WithNothingSwitchedOnTheTextEndsWithTheGpuOffBlock) {
  const BrowserArgs a = build_browser_args(false, false, env_with(std::nullopt, std::nullopt));
  EXPECT_TRUE(a.text.starts_with("--disable-features=msEdgeSidebarV2,"));
  EXPECT_TRUE(a.text.ends_with("--media-cache-size=134217728 --disable-gpu --disable-gpu-compositing"));
  EXPECT_EQ(count_names(between(a.text, "--disable-features=", ' ')), 22u);
  EXPECT_EQ(count_names(between(a.text, "--enable-features=", ' ')), 4u);
  EXPECT_FALSE(a.debug_port.has_value());
  EXPECT_TRUE(a.webrtc);
  EXPECT_EQ(a.route, "default");
}

TEST(BrowserArgs, EverythingOnGivesTheBlocksInOrder) {
  const BrowserArgs a = build_browser_args(true, true, env_with("9222", std::nullopt));
  EXPECT_EQ(count_names(between(a.text, "--disable-features=", ' ')), 23u);
  EXPECT_EQ(count_names(between(a.text, "--enable-features=", ' ')), 6u);
  const auto bg = a.text.find(" --disable-extensions");
  const auto gpu = a.text.find(" --enable-gpu-rasterization");
  const auto port = a.text.find(" --remote-debugging-port=9222");
  EXPECT_LT(bg, gpu);
  EXPECT_LT(gpu, port);
  EXPECT_TRUE(a.text.ends_with("--remote-debugging-port=9222"));
  EXPECT_EQ(inspector_address(a), "127.0.0.1:9222");
}

// A readable first variable decides even when it is unusable: "92a2" and "" give no port although
// the second holds 9222. Bytes that are not UTF-8 count as unset, so "\xff" falls through to 9223.
TEST(BrowserArgs, ThePortVariableRules) {
  struct Case {
    std::optional<std::string> lumra, fenik, text;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"92a2", "9222", std::nullopt, std::nullopt},
      {std::nullopt, "0009", "0009", 9},
      {"", "9222", std::nullopt, std::nullopt},
      {"\xff", "9223", "9223", 9223},
      {"99999", std::nullopt, "99999", std::nullopt},  // kept as text, never bound
  };
  for (const auto& c : cases) {
    const BrowserArgs a = build_browser_args(false, false, env_with(c.lumra, c.fenik));
    EXPECT_EQ(a.debug_port_text, c.text) << c.lumra.value_or("<unset>");
    EXPECT_EQ(a.debug_port, c.port) << c.lumra.value_or("<unset>");
  }
}

}  // namespace
}  // namespace lumra::app
