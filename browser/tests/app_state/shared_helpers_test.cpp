// The small helpers other areas call.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "app/state/shared_helpers.hpp"

namespace lumra::app::state {
namespace {

TEST(SharedHelpers, FixedTexts) {
  EXPECT_EQ(install_caption(false, "Тёмная тема"), "Установка: Тёмная тема");
  EXPECT_EQ(install_caption(true, "Тёмная тема"), "Обновление: Тёмная тема");
  EXPECT_EQ(install_script_title(), "Установка скрипта");
  EXPECT_EQ(nlohmann::json::parse(json_empty_string_text()), "");
  EXPECT_EQ(nlohmann::json::parse(json_error_text()), "ошибка");
  EXPECT_TRUE(nlohmann::json::parse(json_null_text()).is_null());
  EXPECT_EQ(cookie_header({{"a", "1"}, {"b", "2"}}), "a=1; b=2");
  EXPECT_EQ(cookie_header({}), "");
}

TEST(SharedHelpers, CommandMembers) {
  using nlohmann::json;
  EXPECT_EQ(parse_overlay_rect(json::parse("[10, 20, 0.5, -3]")), (OverlayRect{10, 20, 1, 1}));
  EXPECT_EQ(parse_overlay_rect(json::parse("[1.5, -2, 30, 40]")), (OverlayRect{1.5, -2, 30, 40}));
  EXPECT_FALSE(parse_overlay_rect(json::parse("[10, 20, 30]")));
  EXPECT_FALSE(parse_overlay_rect(json::parse(R"([10, "a", 5, 5])")));
  EXPECT_FALSE(parse_overlay_rect(json::parse("null")));
}

TEST(SharedHelpers, VaultLookupsNeverCarryThePassword) {
  const std::vector<VaultAccount> entries = {
      {1, "https://login.site.test", "Site", "ann", "pw1"},
      {2, "https://SITE.test:443", "Site main", "bob", "pw2"},
      {3, "http://site.test", "Plain", "cat", "pw3"},
  };
  const auto exact = vault_accounts_json("https://site.test", false, entries);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0], nlohmann::json({{"id", 2}, {"title", "Site main"}, {"username", "bob"}}));
  EXPECT_EQ(vault_accounts_json("https://site.test", true, entries).size(), 1u) << "the entry is below, not the page";
  EXPECT_EQ(vault_accounts_json("https://login.site.test", true, entries).size(), 2u) << "its own and the parent's";
  EXPECT_EQ(vault_accounts_json("https://login.site.test", false, entries).size(), 1u);
  EXPECT_EQ(exact.dump().find("pw"), std::string::npos);

  auto fill = first_vault_match("https://site.test", false, entries);
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->username, "bob");
  EXPECT_EQ(fill->password, "pw2");
  EXPECT_EQ(fill->id, 2u);
  EXPECT_FALSE(first_vault_match("https://other.test", true, entries));
}

TEST(SharedHelpers, UsageScanListsEachSiteOnceUpToTwenty) {
  std::vector<std::pair<std::string, std::string>> list;
  std::set<std::string> seen;
  push_usage_origin(list, seen, "https://a.test/one");
  push_usage_origin(list, seen, "https://a.test/two");
  push_usage_origin(list, seen, "file:///home/a.html");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (std::pair<std::string, std::string>{"https://a.test", "a.test"}));
  for (int i = 0; i < 30; ++i) push_usage_origin(list, seen, "https://s" + std::to_string(i) + ".test/");
  EXPECT_EQ(list.size(), kUsageSites);
}

TEST(SharedHelpers, ProfileWindowStartsTheProgramWithItsProfile) {
  auto pid = spawn_profile_window("/bin/true", "work");
  ASSERT_TRUE(pid) << pid.error();
  int status = 0;
  ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(spawn_profile_window("/nonexistent/lumra", "work"));
}

}  // namespace
}  // namespace lumra::app::state
