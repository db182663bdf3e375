/*
 * The table describing the settings record is held against fixed expectations: each member's key,
 * ui names and kind, its position, and the lookups that turn a name into that position.
 * settings_members, settings_record and both lookups share one index, so a position from one must
 * mean the same member in the others. Changing the members means updating the total, the counts
 * per kind and the fixed positions together. The default values and the equality rule are checked
 * last.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "settings/settings.hpp"
#include "settings/settings_json.hpp"

namespace lumra::settings {
namespace {

// Drops underscores and raises an ASCII letter that follows one: particles_newyear_chrome becomes
// particlesNewyearChrome. Digits pass through unchanged, so accent2 stays accent2.
std::string lower_camel(std::string_view key) {
  std::string out;
  bool upper = false;
  for (char c : key) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return out;
}

TEST(SettingsRecord, HasEveryMemberOnceWithItsKindCount) {
  const auto& members = settings_members();
  ASSERT_EQ(members.size(), 168u);
  std::map<MemberKind, int> kinds;
  std::set<std::string_view> keys;
  std::set<std::string_view> ui_names;
  for (const auto& m : members) {
    // operator[] starts a kind at zero, so a kind with no members would read as 0 in the counts
    // below.
    ++kinds[m.kind];
    EXPECT_TRUE(keys.insert(m.key).second) << m.key;
    // Full and short ui names share one set, so a short name that equals another member's full
    // name fails too. A member without a short name leaves ui_short empty.
    EXPECT_TRUE(ui_names.insert(m.ui_name).second) << m.ui_name;
    if (!m.ui_short.empty()) {
      EXPECT_TRUE(ui_names.insert(m.ui_short).second) << m.ui_short;
    }
    EXPECT_EQ(m.ui_name, lower_camel(m.key));
    EXPECT_GE(m.key.size(), 4u);
    EXPECT_LE(m.key.size(), 26u);
  }
  // The six counts add up to the total: 86 + 44 + 33 + 2 + 1 + 2 = 168.
  EXPECT_EQ(kinds[MemberKind::Bool], 86);
  EXPECT_EQ(kinds[MemberKind::Text], 44);
  EXPECT_EQ(kinds[MemberKind::U32], 33);
  EXPECT_EQ(kinds[MemberKind::U64], 2);
  EXPECT_EQ(kinds[MemberKind::I32], 1);
  EXPECT_EQ(kinds[MemberKind::TextList], 2);
}

TEST(SettingsRecord, DescriptionsFollowDeclarationOrder) {
  const auto& members = settings_members();
  const auto& record = settings_record();
  // Stops the test on a size mismatch, before the loop could index past the shorter table.
  ASSERT_EQ(record.size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(record.field(i).name(), members[i].key);
    EXPECT_EQ(record.field(i).ui_name(), members[i].ui_name);
  }
  // The loop would still pass if both tables were reordered alike; these fixed positions catch
  // that.
  EXPECT_EQ(members.front().key, "search_engine");
  EXPECT_EQ(members[12].key, "particles_wind");
  EXPECT_EQ(members[144].key, "ai_key");
  EXPECT_EQ(members.back().key, "userscripts_max_storage_mb");
}

TEST(SettingsRecord, FindsMembersByKeyAndByUiName) {
  const auto& members = settings_members();
  EXPECT_EQ(members[*find_settings_key("particles_newyear_chrome")].ui_name, "particlesNewyearChrome");
  EXPECT_FALSE(find_settings_key("particlesCount"));
  EXPECT_FALSE(find_settings_key("Snow"));
  struct Case {
    std::string_view ui;
    std::string_view key;
  };
  // Short names lead to the same members as full ones: protectionOn and protection both find
  // protection_on.
  for (auto [ui, key] : {Case{"restore", "restore_session"}, Case{"memSaver", "memory_saver"},
                         Case{"hw", "hw_accel"}, Case{"bg", "bg_limit"}, Case{"dlGuard", "download_guard"},
                         Case{"bkBookmarks", "backup_bookmarks"}, Case{"ramLimit", "ram_limit_mb"},
                         Case{"memoryPressure", "memory_pressure_pct"},
                         Case{"energyThreshold", "energy_threshold_pct"}, Case{"idle", "idle_minutes"},
                         Case{"msMode", "memory_saver_mode"}, Case{"accent2", "accent2"}, Case{"aiKey", "ai_key"},
                         Case{"protectionOn", "protection_on"}, Case{"protection", "protection_on"}}) {
    auto index = find_settings_ui_name(ui);
    ASSERT_TRUE(index) << ui;
    EXPECT_EQ(members[*index].key, key) << ui;
  }
  // The ui lookup takes neither the key spelling nor a different case.
  EXPECT_FALSE(find_settings_ui_name("search_engine"));
  EXPECT_FALSE(find_settings_ui_name("Theme"));
}

TEST(SettingsRecord, DefaultsAreTheDocumentedOnes) {
  const Settings s = default_settings();
  EXPECT_EQ(s.search_engine, "google");
  EXPECT_EQ(s.homepage, "lumra://newtab");
  EXPECT_EQ(s.theme, "dark");
  EXPECT_EQ(s.particles_count, 60u);
  EXPECT_EQ(s.particles_wind, 0);
  EXPECT_EQ(s.winter_end, "01-14");
  EXPECT_EQ(s.memory_saver_mode, "balanced");
  EXPECT_EQ(s.ram_limit_mb, 2048u);
  EXPECT_TRUE(s.ms_exceptions.empty());
  // Only the shape of this address is checked, so the default may change without touching the
  // test.
  EXPECT_FALSE(s.adblock_rules_url.empty());
  EXPECT_TRUE(s.adblock_rules_url.starts_with("https://"));
  EXPECT_EQ(s.profile_status, "Активен");
  EXPECT_EQ(s.sync_status, "Отключена");
  EXPECT_EQ(s.userscripts_update_mode, "ask");
  EXPECT_EQ(s.userscripts_max_storage_mb, 10u);
  EXPECT_TRUE(s.search_engine_migrated);
}

TEST(SettingsRecord, EqualityIgnoresTheStoredSecretBookkeeping) {
  Settings a = default_settings();
  Settings b = a;
  b.ai_key_at_rest = {"stored", "plain"};
  EXPECT_EQ(a, b);
  // A change to an ordinary member must still count, or an equality that accepts everything would
  // pass.
  b.particles_wind = -1;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace lumra::settings
