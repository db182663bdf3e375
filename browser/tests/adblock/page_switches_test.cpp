/*
 * Pushes the page switches and the overlay flag into a fake web view and compares its whole script
 * record, so a wrong world, a wrong order or an extra call fails.
 */
#include "adblock/page_script/page_switches.hpp"

#include <gtest/gtest.h>

#include "adblock/page_script/page_script.hpp"
#include "platform/fake/fake_loop.hpp"
#include "platform/fake/fake_web_view_host.hpp"

namespace lumra::adblock {
namespace {

using platform::ScriptWorld;
using platform::fake::ScriptCall;

TEST(PageSwitches, GoToTheWorldsThatReadThem) {
  platform::fake::FakeLoop loop;
  platform::fake::FakeWebViewHost host(loop);
  ASSERT_TRUE(host.add_route({.name = "default"}));
  auto view = host.create_view({}, {});
  ASSERT_TRUE(view);
  push_page_switches(**view, false, true);
  push_page_overlay(**view, true);
  // Built with the same arguments as the push, so the test pins where the script goes, not its
  // wording.
  const std::string flip = site_protection_script(false, true);
  EXPECT_EQ(host.record((*view)->id()).scripts,
            (std::vector<ScriptCall>{{flip, ScriptWorld::page},
                                     {flip, ScriptWorld::isolated},
                                     {"window.__lumraOverlay = true;", ScriptWorld::isolated}}));
}

}  // namespace
}  // namespace lumra::adblock
