#include <gtest/gtest.h>

#include "platform/internal_pages.hpp"

namespace lumra::platform {
namespace {

TEST(InternalPages, OnlyOurOwnPagesOpenOurPagesByThemselves) {
  struct Case {
    const char* target;
    const char* committed;
    bool redirect;
    bool allowed;
  };
  const Case cases[] = {
      {"https://a.test/next", "https://a.test/", false, true},
      {"https://a.test/", "lumra://newtab", false, true},  // out of our pages is always fine
      {"lumra://newtab", "https://a.test/", false, false},
      {"LUMRA://ui/", "https://a.test/", false, false},  // the scheme in any case
      {"lumra:newtab", "http://a.test/", false, false},
      {"lumra://newtab", "", false, false},                 // nothing committed yet
      {"lumra://newtab", "about:blank", false, false},
      {"lumra://search?q=x", "lumra://newtab", false, true},
      {"lumra://newtab", "lumra://search?q=x", true, false},  // a redirect never leads in
      {"lumra://ui/", "https://a.test/", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page_may_open_address(c.target, c.committed, c.redirect), c.allowed) << c.target << " from " << c.committed;
}

}  // namespace
}  // namespace lumra::platform
