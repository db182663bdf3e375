/*
 * Checks the tools that act on the open page: translation, QR codes, the scripts run in the page,
 * and the bookmark in a split tab. The address and QR builders are tested directly as functions
 * from text to text that give no value for input they can't handle. The command tests then send
 * JSON to the app and look at the tabs, panels, status and recorded scripts. The tools take the
 * page of the selected tab, or of its right pane when that side has the focus, so the order in
 * which tabs are opened matters.
 */
#include "app/page_tools/page_tools.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/page_tools/page_scripts.hpp"
#include "app/tabs/tab_list.hpp"

namespace lumra::app::test {
namespace {

using page_tools::qr_svg;
using page_tools::translate_address;

// Reads an expected output stored beside the tests, in binary. A missing file reads as empty text,
// so the comparison fails instead of passing unnoticed.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(LUMRA_TESTS_DIR) + "/app_page_tools/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(TranslateAddress, PlainHostsUseTheProxyFormAndOthersTheServicePage) {
  struct Case {
    const char* url;
    const char* lang;
    std::optional<std::string> want;
  };
  // The proxy form lower-cases the host and turns its dots into hyphens. A port or a user name
  // can't be carried that way, so such an address goes percent-encoded to the service page.
  // Schemes other than http and https, and an empty address, give nothing.
  const Case cases[] = {
      {"https://Docs.Example.org/a/b?x=1#top", "en",
       "https://docs-example-org.translate.goog/a/b?x=1#top&_x_tr_sl=auto&_x_tr_tl=en&_x_tr_hl=ru"},
      {"http://example.org", "de", "https://example-org.translate.goog/?_x_tr_sl=auto&_x_tr_tl=de&_x_tr_hl=ru"},
      {"https://example.org?q=1", "fr",
       "https://example-org.translate.goog/?q=1&_x_tr_sl=auto&_x_tr_tl=fr&_x_tr_hl=ru"},
      {"http://host:8080/p?a=b c", "en",
       "https://translate.google.com/translate?hl=ru&sl=auto&tl=en&u=http%3A%2F%2Fhost%3A8080%2Fp%3Fa%3Db%20c"},
      {"https://user@site.test/", "ru",
       "https://translate.google.com/translate?hl=ru&sl=auto&tl=ru&u=https%3A%2F%2Fuser%40site.test%2F"},
      {"https://Site.Test/x/y#z", "en", "https://site-test.translate.goog/x/y#z?_x_tr_sl=auto&_x_tr_tl=en&_x_tr_hl=ru"},
      {"lumra://newtab", "en", std::nullopt},
      {"file:///home/a.html", "en", std::nullopt},
      {"", "en", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(translate_address(c.url, c.lang), c.want) << c.url;
}

TEST(QrSvg, AShortAddressMatchesItsGolden) {
  const auto svg = qr_svg("http://a.test");
  ASSERT_TRUE(svg.has_value());
  // The golden pins the whole text, and the checks below tie its numbers to the geometry: 29 x 9 =
  // 261 for the side and 4 x 9 = 36 for the first module's corner.
  EXPECT_EQ(*svg, golden("qr_short.svg"));
  // Version 1 (21 modules) and 4 on each side of quiet zone: 29 modules of 9 px.
  EXPECT_NE(svg->find("width=\"261\" height=\"261\" viewBox=\"0 0 261 261\""), std::string::npos);
  // The finder pattern's corner module sits just inside the quiet zone.
  EXPECT_NE(svg->find("M36 36h9v9H36V36"), std::string::npos);
}

TEST(QrSvg, AnAddressTooLongForAQrCodeHasNone) {
  // The address is 4,015 bytes long, while the largest QR code holds 2,953 in byte mode. The
  // result is no value, not a shortened address.
  EXPECT_FALSE(qr_svg("https://a.test/" + std::string(4000, 'x')).has_value());
}

class PageToolCommands : public AppFixture {
 protected:
  void command(const std::string& json) { commands::handle_chrome_command(app(), json); }
};

TEST_F(PageToolCommands, TranslateOpensTheTranslationAndKeepsTheLanguage) {
  make_app();
  open_tab("http://127.0.0.1:8080/doc");
  const std::size_t before = app().tabs.list.size();
  // A digit makes this no language code, so the translation goes into ru.
  command(R"({"cmd":"translate","lang":"e1"})");
  ASSERT_EQ(app().tabs.list.size(), before + 1);
  // A match at position 0 means that the address starts with this text. The page's host has a
  // port, hence the service page and not the proxy form.
  EXPECT_EQ(app().tabs.list.back().url.rfind("https://translate.google.com/translate?hl=ru&sl=auto&tl=ru&u=http%3A", 0),
            0u)
      << app().tabs.list.back().url;
  EXPECT_EQ(app().status, "Открываю перевод (ru) в Google Translate.");

  // The spaces around the code are trimmed before it is checked and stored.
  command(R"({"cmd":"translate","lang":" en "})");
  EXPECT_EQ(app().store.settings.translate_lang, "en");

  open_tab("lumra://newtab");
  command(R"({"cmd":"translate","lang":"en"})");
  EXPECT_EQ(app().status, "Перевод работает только для обычных сайтов.");
}

TEST_F(PageToolCommands, QrOpensItsPanelAndKeepsTheLastCodeWhenTheAddressIsTooLong) {
  make_app();
  open_tab("http://127.0.0.1:9/page");
  command(R"({"cmd":"qr"})");
  ASSERT_TRUE(app().tabs.page_qr.has_value());
  EXPECT_EQ(app().tabs.page_qr->first, "http://127.0.0.1:9/page");
  EXPECT_EQ(app().ui.open_panel, "qr");
  EXPECT_EQ(app().status, "QR-код готов. Наведи камеру телефона.");

  // The code built for the first page must outlive this failure, so page_qr still names that page
  // and not the active one.
  open_tab("http://127.0.0.1:9/" + std::string(5000, 'y'));
  command(R"({"cmd":"qr"})");
  EXPECT_EQ(app().status, "Не удалось собрать QR-код: адрес слишком длинный.");
  EXPECT_EQ(app().tabs.page_qr->first, "http://127.0.0.1:9/page");

  open_tab("lumra://newtab");
  command(R"({"cmd":"qr"})");
  EXPECT_EQ(app().status, "Для внутренней страницы QR не нужен.");
}

TEST_F(PageToolCommands, ScriptToolsRunTheirScriptInTheActivePage) {
  make_app();
  const std::uint64_t tab = open_tab("http://127.0.0.1:9/page");
  for (const char* cmd : {"copyLinks", "copySelection", "findInPage", "reader"}) {
    // The page may already have had scripts run in it, so the test counts from here and expects
    // exactly one more.
    const std::size_t before = tab_record(tab).scripts.size();
    command(std::string(R"({"cmd":")") + cmd + "\"}");
    ASSERT_EQ(tab_record(tab).scripts.size(), before + 1) << cmd;
    // The command's name is also the key under which its script is found.
    EXPECT_EQ(tab_record(tab).scripts.back().source, page_tools::page_script_of(cmd)) << cmd;
    EXPECT_EQ(tab_record(tab).scripts.back().world, platform::ScriptWorld::isolated);
  }
}

// Split view with the right pane selected: the tools and the bookmark act on
// the pane's page, as the star shows it; with the left side selected, on
// the tab's own.
TEST_F(PageToolCommands, TheSelectedSideOfASplitTabTakesToolsAndTheBookmark) {
  make_app();
  const std::uint64_t tab = open_tab("http://127.0.0.1:9/left");
  command(R"({"cmd":"splitOpen","id":)" + std::to_string(tab) + R"(,"url":"http://127.0.0.1:9/right","title":"Правая"})");
  Tab& t = *tabs::find_tab(app().tabs, tab);
  ASSERT_TRUE(t.right_pane && t.right_pane->webview);
  // Opening the split also selects the right pane; the steps up to the change of focus below rely
  // on that.
  ASSERT_TRUE(app().tabs.pane_focused);
  auto& pane = views().record(t.right_pane->webview->id());
  auto& left = views().record(t.webview->id());
  // Taken after the split opened, so that any later script in the left page would be noticed.
  const std::size_t left_before = left.scripts.size();
  command(R"({"cmd":"findInPage"})");
  ASSERT_FALSE(pane.scripts.empty());
  EXPECT_EQ(pane.scripts.back().source, page_tools::page_script_of("findInPage"));
  EXPECT_EQ(left.scripts.size(), left_before);

  command(R"({"cmd":"bookmark"})");
  ASSERT_EQ(app().store.bookmarks.size(), 1u);
  EXPECT_EQ(app().store.bookmarks.front().url, "http://127.0.0.1:9/right");

  // The focus is moved directly in the state. The left page has another address, so its bookmark
  // is added beside the first one.
  app().tabs.pane_focused = false;
  command(R"({"cmd":"bookmark"})");
  ASSERT_EQ(app().store.bookmarks.size(), 2u);
  EXPECT_EQ(app().store.bookmarks.back().url, "http://127.0.0.1:9/left");
  command(R"({"cmd":"findInPage"})");
  // This is the first tool script to reach the left page, since the earlier search ran in the pane
  // alone.
  EXPECT_EQ(left.scripts.size(), left_before + 1);
}

}  // namespace
}  // namespace lumra::app::test
