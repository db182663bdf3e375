// The small helpers other areas call.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/state/shared_helpers.hpp"

namespace lumra::app::state {
namespace {

TEST(SharedHelpers, FixedTexts) {
  EXPECT_EQ(install_caption(false, "Тёмная тема"), "Установка: Тёмная тема");
  EXPECT_EQ(install_caption(true, "Тёмная тема"), "Обновление: Тёмная тема");
  EXPECT_EQ(install_script_title(), "Установка скрипта");
  // Parsing first proves that these are JSON texts with their own quotes, not bare strings.
  EXPECT_EQ(nlohmann::json::parse(json_empty_string_text()), "");
  EXPECT_EQ(nlohmann::json::parse(json_error_text()), "ошибка");
  EXPECT_TRUE(nlohmann::json::parse(json_null_text()).is_null());
  EXPECT_EQ(cookie_header({{"a", "1"}, {"b", "2"}}), "a=1; b=2");
  EXPECT_EQ(cookie_header({}), "");
}

TEST(SharedHelpers, CommandMembers) {
  using nlohmann::json;
  // The last two numbers are raised to at least 1, so 0.5 and -3 both become 1; the first two may
  // be negative or fractional.
  EXPECT_EQ(parse_overlay_rect(json::parse("[10, 20, 0.5, -3]")), (OverlayRect{10, 20, 1, 1}));
  EXPECT_EQ(parse_overlay_rect(json::parse("[1.5, -2, 30, 40]")), (OverlayRect{1.5, -2, 30, 40}));
  // A list of three, a text among the numbers or a null gives no rectangle, rather than one filled
  // with defaults.
  EXPECT_FALSE(parse_overlay_rect(json::parse("[10, 20, 30]")));
  EXPECT_FALSE(parse_overlay_rect(json::parse(R"([10, "a", 5, 5])")));
  EXPECT_FALSE(parse_overlay_rect(json::parse("null")));
}

TEST(SharedHelpers, VaultLookupsNeverCarryThePassword) {
  const auto entry = [](std::uint64_t id, const char* origin, const char* title, const char* user, const char* pass) {
    vault::VaultEntry e;
    e.id = id;
    e.origin = origin;
    e.title = title;
    e.username = user;
    e.password = pass;
    return e;
  };
  const std::vector<vault::VaultEntry> entries = {
      entry(1, "https://login.site.test", "Site", "ann", "pw1"),
      entry(2, "https://SITE.test:443", "Site main", "bob", "pw2"),
      entry(3, "http://site.test", "Plain", "cat", "pw3"),
  };
  // Entry 2 matches although written in capitals and with a port: host case is ignored and 443 is
  // the https default. Entry 1 fails on the host and entry 3 on the scheme.
  const auto exact = vault_accounts_json("https://site.test", false, entries);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0], nlohmann::json({{"id", 2}, {"title", "Site main"}, {"username", "bob"}}));
  // The flag widens the search upwards only, from login.site.test to site.test; entry 3, being
  // http, stays out even then.
  EXPECT_EQ(vault_accounts_json("https://site.test", true, entries).size(), 1u) << "the entry is below, not the page";
  EXPECT_EQ(vault_accounts_json("https://login.site.test", true, entries).size(), 2u) << "its own and the parent's";
  EXPECT_EQ(vault_accounts_json("https://login.site.test", false, entries).size(), 1u);
  // The passwords here begin with "pw" and no other member contains it, so this finds a leaked one
  // under whatever key.
  EXPECT_EQ(exact.dump().find("pw"), std::string::npos);

  auto fill = first_vault_match("https://site.test", false, entries);
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->username, "bob");
  // The fill lookup, unlike the account list, does return the password.
  EXPECT_EQ(fill->password, "pw2");
  EXPECT_EQ(fill->id, 2u);
  EXPECT_FALSE(first_vault_match("https://other.test", true, entries));
}

}  // namespace
}  // namespace lumra::app::state
