/*
 * Checks the page shown when a load fails: each failure kind must give its own sentence, and text
 * taken from the address must not become markup. Every page is built from a failure kind and an
 * address, then searched as a string.
 */
#include <gtest/gtest.h>

#include "platform/load_error_page.hpp"

namespace lumra::platform {
namespace {

// Each failure names the server in Russian; the address is shown as text,
// whatever it holds.
TEST(LoadErrorPage, SaysWhyInOurWordsAndShowsTheAddressAsText) {
  struct Case {
    LoadFailure why;
    const char* url;
    const char* says;
  };
  const Case cases[] = {
      {LoadFailure::no_such_host, "https://nosuch.test/a?b", "Сервер «nosuch.test» не найден"},
      {LoadFailure::refused, "http://127.0.0.1:1/x", "Сервер «127.0.0.1:1» отклонил соединение"},
      {LoadFailure::timed_out, "http://user@slow.test:8080/", "Сервер «slow.test:8080» не ответил вовремя"},
      {LoadFailure::unreachable, "https://far.test#top", "Нет связи с сервером «far.test»"},
      {LoadFailure::certificate, "https://self.test/", "Сертификат сайта «self.test» не прошёл проверку"},
      {LoadFailure::other, "https://x.test/", "Страница по этому адресу сейчас недоступна"},
  };
  for (const Case& c : cases) {
    const std::string page = load_error_page(c.why, c.url);
    EXPECT_NE(page.find(c.says), std::string::npos) << c.url;
    EXPECT_NE(page.find("<title>Страница недоступна</title>"), std::string::npos);
  }
  // Finding no script tag would also hold if the address were left out, so the escaped form must
  // be present too.
  const std::string hostile = load_error_page(LoadFailure::refused, "http://a.test\"><script>x()</script>/");
  EXPECT_EQ(hostile.find("<script>"), std::string::npos);
  EXPECT_NE(hostile.find("&lt;script&gt;"), std::string::npos);
}

}  // namespace
}  // namespace lumra::platform
