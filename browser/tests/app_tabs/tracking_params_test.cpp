/*
 * A table test that feeds addresses to without_tracking_params and compares the result with the
 * cleaned address, or expects no value where nothing was to be removed.
 */
#include <gtest/gtest.h>

#include "app/tabs/tracking_params.hpp"

namespace lumra::app::tabs {
namespace {

TEST(TrackingParams, Table) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: unchanged
  };
  // A removal also drops empty segments: "a=1&&gclid=2&b" becomes "a=1&b", and the question mark
  // goes when nothing is left. Names match whole and in either letter case.
  const Case cases[] = {
      {"https://e.test/p?utm_source=x&id=5#top", "https://e.test/p?id=5#top"},
      {"https://e.test/p?fbclid=1", "https://e.test/p"},
      {"https://e.test/p?a=1&&gclid=2&b", "https://e.test/p?a=1&b"},
      {"https://e.test/p?id=5", nullptr},
      {"http://e.test/b?UTM_SOURCE=1", "http://e.test/b"},
      {"http://e.test/b?x=1#frag?utm_source=2", nullptr},
      {"http://e.test/b??utm_source=1", "http://e.test/b"},
      {"http://e.test/b?utm_sourcex=1&utm=2", nullptr},
      {"http://e.test/b?si=1&si", "http://e.test/b"},
      {"http://e.test/b?a&&b", nullptr},  // nothing removed: empty segments stay
      {"HTTP://e.test/b?fbclid=1", nullptr},  // scheme compared exactly
      {"ftp://e.test/b?fbclid=1", nullptr},
      {"https://e.test/b", nullptr},
      {"https://e.test/b?ref_src=tw&x=%26", "https://e.test/b?x=%26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto out = without_tracking_params(c.in);
    if (c.out == nullptr) {
      // The streamed *out is evaluated only when the expectation fails, which is when a value
      // exists.
      EXPECT_FALSE(out.has_value()) << *out;
    } else {
      EXPECT_EQ(out.value_or("(unchanged)"), c.out);
    }
  }
}

}  // namespace
}  // namespace lumra::app::tabs
