/*
 * Checks how a page's permission request is decided, from the bare rule up to a live tab view.
 * permission_allowed weighs one kind against a site entry and the defaults,
 * on_permission_requested takes both from the shared cells by the host of the address, and the
 * last test sends requests through a view made by opening a tab. Cells and views share state, so a
 * changed default applies without making the view again.
 */
#include <gtest/gtest.h>

#include "app/tabs/permissions.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs {
namespace {

using platform::PermissionKind;

TEST(Permissions, KindBySiteEntryByDefaults) {
  struct Case {
    PermissionKind kind;
    // No value means the site has no entry. A value of 0 is an entry that grants nothing, so
    // geolocation stays denied even with defaults of 0xff.
    std::optional<std::uint8_t> site;
    std::uint8_t defaults;
    bool allowed;
  };
  const Case cases[] = {
      // No site entry: the default decides.
      {PermissionKind::camera, std::nullopt, kPermCamera, true},
      {PermissionKind::camera, std::nullopt, 0, false},
      {PermissionKind::microphone, std::nullopt, kPermMicrophone, true},
      {PermissionKind::geolocation, std::nullopt, kPermCamera, false},
      {PermissionKind::notifications, std::nullopt, kPermNotifications, true},
      // A site entry decides alone, both ways.
      {PermissionKind::camera, kPermMicrophone, kPermCamera, false},
      {PermissionKind::camera, kPermCamera, 0, true},
      {PermissionKind::geolocation, 0, 0xff, false},
      {PermissionKind::notifications, kPermNotifications, 0, true},
      // Multiple downloads: only the default.
      {PermissionKind::multiple_downloads, std::nullopt, kPermMultipleDownloads, true},
      {PermissionKind::multiple_downloads, 0xff, 0, false},
      // Kinds without a setting: always denied.
      {PermissionKind::clipboard_read, 0xff, 0xff, false},
      {PermissionKind::other, 0xff, 0xff, false},
      {PermissionKind::unknown, std::nullopt, 0xff, false},
  };
  for (const Case& c : cases) {
    // Prints -1 for a missing entry, which keeps it apart from an entry of 0.
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " site "
                                    << (c.site ? int(*c.site) : -1) << " defaults " << int(c.defaults));
    EXPECT_EQ(permission_allowed(c.kind, c.site, c.defaults), c.allowed);
  }
}

TEST(Permissions, RequestsReadTheSharedCells) {
  SharedCells cells;
  cells.perm_defaults->store(kPermCamera | kPermMicrophone);
  // The entry grants geolocation alone. It replaces the defaults for this host and is not added to
  // them, so the default camera right does not apply there.
  cells.site_perms->replace({{"trusted.test", kPermGeolocation}});
  auto ask = [&](std::vector<PermissionKind> kinds, const char* url) {
    return on_permission_requested({std::move(kinds), url}, cells);
  };
  EXPECT_TRUE(ask({PermissionKind::camera, PermissionKind::microphone}, "https://any.test/x"));
  EXPECT_FALSE(ask({PermissionKind::camera}, "https://trusted.test/"));  // its entry lacks the camera
  // The host is looked up in lower case and without its port, so this spelling finds the
  // trusted.test entry. The defaults alone would deny geolocation.
  EXPECT_TRUE(ask({PermissionKind::geolocation}, "https://TRUSTED.test:443/"));
  EXPECT_FALSE(ask({PermissionKind::clipboard_read}, "https://trusted.test/"));
  // A request that names no kind is denied. A plain check that each kind is allowed would accept
  // an empty list.
  EXPECT_FALSE(ask({}, "https://any.test/"));
  EXPECT_TRUE(ask({PermissionKind::camera}, ""));  // no host: the defaults
}

using PermissionViews = test::TabsFixture;

TEST_F(PermissionViews, TabViewsAnswerPermissionRequests) {
  state.cells.perm_defaults->store(kPermNotifications);
  const std::uint64_t id = open("https://a.test/");
  const std::uint64_t view = find_tab(state, id)->webview->id();
  // The default grants notifications only, and a.test has no entry, so the same view grants this
  // request and denies the next one.
  EXPECT_EQ(fake_extras->fire_permission(view, {{PermissionKind::notifications}, "https://a.test/"}), true);
  EXPECT_EQ(fake_extras->fire_permission(view, {{PermissionKind::camera}, "https://a.test/"}), false);
  // The view holds the App's cells, so later changes reach it.
  state.cells.perm_defaults->store(kPermCamera);
  EXPECT_EQ(fake_extras->fire_permission(view, {{PermissionKind::camera}, "https://a.test/"}), true);
}

}  // namespace
}  // namespace lumra::app::tabs
