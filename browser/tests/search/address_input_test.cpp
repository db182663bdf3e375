#include "search/address_input.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumra::search {
namespace {

struct Case {
  const char* input;
  AddressTarget expected;
};

AddressTarget url(const char* text) { return AddressTarget::url(text); }
AddressTarget find(const char* text) { return AddressTarget::search(text); }

TEST(NormalizeAddress, TypedTextBecomesAnAddressOrASearch) {
  const Case cases[] = {
      // Empty input: the home page as stored, even when it is no address.
      {"", url("not an address")},
      {"   ", url("not an address")},
      // Shortcuts, any case of the letter; an empty rest is a plain search.
      {"!g погода", url("https://www.google.com/search?q=%D0%BF%D0%BE%D0%B3%D0%BE%D0%B4%D0%B0")},
      {"!G weather", url("https://www.google.com/search?q=weather")},
      {"!d a b", url("https://duckduckgo.com/?q=a+b")},
      {"!y x", url("https://yandex.ru/search/?text=x")},
      {"!b x", url("https://www.bing.com/search?q=x")},
      {"!w  Кот ", url("https://ru.wikipedia.org/w/index.php?search=%D0%9A%D0%BE%D1%82")},
      {"!g", find("!g")},
      {"!g   ", find("!g")},
      {"!x foo", find("!x foo")},
      // Schemes kept as typed, in the user's case.
      {"HTTP://Docs.Test", url("HTTP://Docs.Test")},
      {" https://a.test/x y ", url("https://a.test/x y")},
      {"about:blank", url("about:blank")},
      {"data:text/html,hi", url("data:text/html,hi")},
      {"view-source:http://a.test", url("view-source:http://a.test")},
      {"file:///tmp/a.html", url("file:///tmp/a.html")},
      {"LUMRA://newtab", url("LUMRA://newtab")},
      // Earlier names of the internal scheme.
      {"FENIK://NewTab", url("lumra://NewTab")},
      {"fenik://newtab", url("lumra://newtab")},
      {"fenik:x", url("lumra:x")},
      {"tannerwolde://search?q=a", url("lumra://search?q=a")},
      {"lumra:x", find("lumra:x")},
      // White space anywhere makes a search.
      {"docs.test/a b", find("docs.test/a b")},
      {"docs.test/a\u00A0b", find("docs.test/a\u00A0b")},
      // Local and numeric hosts.
      {"localhost:3000/x", url("http://localhost:3000/x")},
      {"localhost", url("http://localhost")},
      {"192.168.0.1:8080", url("http://192.168.0.1:8080")},
      {"127.0.0.1/a", url("http://127.0.0.1/a")},
      {"[::1]", url("http://[::1]")},
      {"[fe80::1]", url("http://[fe80::1]")},
      {"[::1]:8080", find("[::1]:8080")},
      {"LOCALHOST", find("LOCALHOST")},
      {"256.1.1.1", find("256.1.1.1")},
      // Dotted names: the last label is at least two ASCII letters.
      {"docs.test", url("https://docs.test")},
      {"Docs.Test/path?q=1", url("https://Docs.Test/path?q=1")},
      {"docs.t", find("docs.t")},
      {"1.2.3", find("1.2.3")},
      {"пример.тест", find("пример.тест")},
      {"docs.test:8080", find("docs.test:8080")},
      {"ftp://host/file", find("ftp://host/file")},
      {"hello", find("hello")},
      {"ab", find("ab")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_address("not an address", c.input), c.expected) << "input: '" << c.input << "'";
  }
}

TEST(NormalizeAddress, ShortRulesNeedMoreThanTwoBytes) {
  // "!g" alone is two bytes: neither a shortcut nor a scheme.
  EXPECT_EQ(normalize_address("h", "!g"), find("!g"));
  EXPECT_EQ(normalize_address("h", "a:"), find("a:"));
}

TEST(EncodeQueryComponent, KeepsUnreservedSpacesBecomePlusOtherBytesHex) {
  EXPECT_EQ(encode_query_component("1+1 = два"), "1%2B1+%3D+%D0%B4%D0%B2%D0%B0");
  EXPECT_EQ(encode_query_component("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(encode_query_component("a&b=c#d/e?"), "a%26b%3Dc%23d%2Fe%3F");
  EXPECT_EQ(encode_query_component(std::string("\0\xff", 2)), "%00%FF");
  EXPECT_EQ(encode_query_component(""), "");
}

TEST(PaneSearchAddress, AlwaysTheDuckDuckGoShape) {
  EXPECT_EQ(pane_search_address("hello world"), "https://duckduckgo.com/?q=hello+world");
}

}  // namespace
}  // namespace lumra::search
