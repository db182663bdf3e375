/*
 * Checks the rules that tie a view to one fixed document, and the choice of what a new view shows
 * first. `DocumentLock` keeps state: one load of its address is admitted, and page messages count
 * only after that load. Calls on one lock therefore depend on their order.
 */
#include "platform/document_lock.hpp"

#include <gtest/gtest.h>

#include "platform/web_view_host.hpp"

namespace lumra::platform {
namespace {

TEST(DocumentLock, OnlyTheFirstDocumentLoadsOnce) {
  DocumentLock lock("lumra://ui/");
  EXPECT_FALSE(lock.admit_navigation("https://evil.test/"));  // not even as the first load
  EXPECT_TRUE(lock.admit_navigation("lumra://ui/"));
  EXPECT_FALSE(lock.admit_navigation("lumra://ui/"));
  // A fragment only moves within the loaded document, so it passes where a second full load is
  // refused.
  EXPECT_TRUE(lock.admit_navigation("lumra://ui/#panel"));
  EXPECT_FALSE(lock.admit_navigation("lumra://ui/other"));
  EXPECT_FALSE(lock.admit_navigation("about:blank"));
}

TEST(DocumentLock, MessagesOnlyFromTheLoadedDocument) {
  DocumentLock lock("lumra://ui/");
  PageMessage m{1, "{}", "lumra://ui/", false};
  EXPECT_FALSE(lock.admit_message(m));
  ASSERT_TRUE(lock.admit_navigation("lumra://ui/"));
  EXPECT_TRUE(lock.admit_message(m));
  m.sender_url = "lumra://ui/#x";
  EXPECT_TRUE(lock.admit_message(m));
  m.main_frame = false;  // a frame showing the same address is still another document
  EXPECT_FALSE(lock.admit_message(m));
  m.main_frame = true;
  // The address must match in full apart from its fragment: a missing slash, a longer path, or the
  // right address placed inside another one's fragment all fail.
  for (const char* other : {"about:blank", "lumra://ui", "lumra://ui/x", "https://evil.test/#lumra://ui/", ""}) {
    m.sender_url = other;
    EXPECT_FALSE(lock.admit_message(m)) << other;
  }
}

TEST(FirstContent, UrlThenHtmlThenBlank) {
  WebViewOptions o;
  EXPECT_EQ(first_content(o).text, "about:blank");
  o.html = "<p>";
  o.html_base_url = "lumra://newtab";
  auto html = first_content(o);
  EXPECT_EQ(html.kind, FirstContent::Kind::html);
  EXPECT_EQ(html.base_url, "lumra://newtab");
  // The HTML is still set at this point, which shows that a URL wins over it.
  o.url = "https://a.test/";
  EXPECT_EQ(first_content(o).kind, FirstContent::Kind::url);
  EXPECT_EQ(first_content(o).text, "https://a.test/");
}

}  // namespace
}  // namespace lumra::platform
