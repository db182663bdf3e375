/*
 * Tests the HTML of the install page: escaping, the facts shown before consent, the rights an
 * update adds, and the code diff. Neither a server nor a store takes part. Each page test fills a
 * PendingInstall by hand, sets its phase and searches the returned text, while the smaller helpers
 * for lists, sizes and diffs are also called directly to pin down their limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "userscripts/catalog_pages.hpp"

namespace lumra::userscripts {
namespace {

// Counts matches that do not overlap, going on after the end of each one. The searched text must
// not be empty, or the position would never advance.
std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

ScriptMeta meta(std::string name) {
  ScriptMeta m;
  // The id is built while name still holds its text; the next line moves it away.
  m.id = "ns/" + name;
  m.name = std::move(name);
  m.version = "1.0";
  return m;
}

// The default code is 8 bytes long, which the confirmation test relies on when it looks for "8 Б".
PendingInstall ready_record(ScriptMeta m, std::string code = "// code\n") {
  PendingInstall r;
  r.token = "tok";
  r.url = "https://scripts.test/a.user.js";
  r.code = std::move(code);
  r.meta = std::move(m);
  r.phase = InstallPhase::ready;
  return r;
}

TEST(InstallPages, EscapeEveryValueOnEveryPage) {
  EXPECT_EQ(html_escape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
  // The slash in "</script>" is escaped too, because a browser ends a script element at that text
  // even inside a string literal.
  EXPECT_EQ(js_string_literal("a\"b\n</script>"), "\"a\\\"b\\n<\\/script>\"");
  ScriptMeta m = meta("<script>alert(1)</script>");
  m.warnings = {"it's risky"};
  PendingInstall r = ready_record(m);
  r.url = "https://x.test/<script>.user.js";
  // The record goes through four phases and pages keeps one page of each: 0 ready, 1 installed, 2
  // failed, 3 downloading. Only page 1 is built with true, which selects the light look.
  std::vector<std::string> pages = {build_install_page(r, false)};
  r.phase = InstallPhase::installed;
  pages.push_back(build_install_page(r, true));
  r.phase = InstallPhase::failed;
  r.error = "<script>bad</script>";
  pages.push_back(build_install_page(r, false));
  r.phase = InstallPhase::downloading;
  pages.push_back(build_install_page(r, false));
  for (const auto& page : pages) {
    // A name, address or error that got through unescaped would raise this count above one.
    EXPECT_EQ(count(page, "<script>"), 1u) << page;  // the page's own script only
  }
  EXPECT_NE(pages[0].find("it&#39;s risky"), std::string::npos);
  EXPECT_NE(pages[0].find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(pages[1].find("class=\"light\""), std::string::npos);
  EXPECT_NE(pages[0].find("class=\"dark\""), std::string::npos);
  r.phase = InstallPhase::ready;
  // The ready phase without metadata must give a message, since there is nothing to confirm.
  r.meta.reset();
  EXPECT_NE(build_install_page(r, false).find("Нет метаданных скрипта."), std::string::npos);
}

TEST(InstallPages, ConfirmationShowsRightsSizeAndAuthor) {
  ScriptMeta m = meta("Helper");
  for (int i = 0; i < 25; ++i) m.matches.push_back("https://site" + std::to_string(i) + ".test/*");
  m.grants = {"GM_setValue"};
  m.noframes = true;
  m.run_at = "document-start";
  const std::string page = build_install_page(ready_record(m), false);
  EXPECT_NE(page.find("<title>Установка скрипта</title>"), std::string::npos);
  EXPECT_NE(page.find(">Установить</button>"), std::string::npos);
  EXPECT_NE(page.find("без автора"), std::string::npos);
  EXPECT_NE(page.find("8 Б"), std::string::npos);
  EXPECT_NE(page.find("scripts.test (прямая ссылка .user.js)"), std::string::npos);
  EXPECT_NE(page.find("Не запускается во фреймах (@noframes)."), std::string::npos);
  EXPECT_NE(page.find("Запуск: document-start"), std::string::npos);
  EXPECT_EQ(page.find("Изменения кода"), std::string::npos);  // not an update

  // A list shows at most 24 items: 24 fit without a remainder, and the 25th appears only as "+ ещё
  // 1".
  std::vector<std::string> items(24, "x");
  EXPECT_EQ(count(html_list_block("T", items), "class=\"code\""), 24u);
  EXPECT_EQ(html_list_block("T", items).find("ещё"), std::string::npos);
  items.push_back("y");
  EXPECT_EQ(count(html_list_block("T", items), "class=\"code\""), 24u);
  EXPECT_NE(html_list_block("T", items).find("+ ещё 1"), std::string::npos);
  // An empty list gives no block at all, not even its title.
  EXPECT_EQ(html_list_block("T", {}), "");

  // Below 1024 the size is in bytes; kilobytes have no decimals and megabytes have one.
  EXPECT_EQ(format_code_size(1023), "1023 Б");
  EXPECT_EQ(format_code_size(1024), "1 КБ");
  EXPECT_EQ(format_code_size(1'048'576), "1.0 МБ");

  // 512 * 1024 = 524,288 bytes is exactly what the page shows, so there is no notice yet.
  const std::string whole = build_install_page(ready_record(m, std::string(524'288, 'a')), false);
  EXPECT_EQ(whole.find("Показаны первые"), std::string::npos);
  // A cut in the middle of a two-byte letter moves back to its start.
  const std::string longer = std::string(524'287, 'a') + "жb";
  // The text is 524,287 + 2 + 1 = 524,290 bytes. The limit of 524,288 falls after the first byte
  // of "ж", so the shown part ends at 524,287. Both sizes in the notice still come out as 512 КБ.
  const std::string cut = build_install_page(ready_record(m, longer), false);
  EXPECT_NE(cut.find("Показаны первые 512 КБ из 512 КБ. Устанавливается весь файл."), std::string::npos);
  EXPECT_EQ(cut.find("ж"), std::string::npos);
}

TEST(InstallPages, NewRightsOfAnUpdate) {
  ScriptMeta old_m = meta("Helper");
  old_m.matches = {"https://A.test/*"};
  ScriptMeta new_m = old_m;
  new_m.matches = {"https://a.test/*"};  // differs only in case: not new
  EXPECT_TRUE(permission_diff(old_m, new_m).empty());
  // With the unchanged address there are now eight, seven of them new: six are listed and the
  // seventh is only counted.
  for (int i = 1; i <= 7; ++i) new_m.matches.push_back("m" + std::to_string(i));
  new_m.grants = {"GM_xmlhttpRequest"};
  new_m.requires_ = {{"https://lib.test/x.js", ""}};
  const auto groups = permission_diff(old_m, new_m);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], "Новые сайты: m1, m2, m3, m4, m5, m6 и ещё 1");
  EXPECT_EQ(groups[1], "Новые API: GM_xmlhttpRequest");
  EXPECT_EQ(groups[2], "Новые @require: https://lib.test/x.js");

  PendingInstall r = ready_record(new_m);
  // An existing version turns the page into an update. Because rights were added, the button
  // starts out disabled and the consent text appears. old_code is left empty, which stands for an
  // unreadable file.
  r.existing = old_m;
  const std::string page = build_install_page(r, false);
  EXPECT_NE(page.find("<title>Обновление скрипта</title>"), std::string::npos);
  EXPECT_NE(page.find("id=\"go\" onclick=\"doInstall()\" disabled>Обновить</button>"), std::string::npos);
  EXPECT_NE(page.find("Понимаю, что новая версия получает дополнительные права"), std::string::npos);
  // Unreadable installed file: no code block at all.
  EXPECT_EQ(page.find("Изменения кода"), std::string::npos);
}

TEST(InstallPages, CodeDiffAndItsLimits) {
  EXPECT_EQ(code_diff_block("", "a\n"), "");
  EXPECT_NE(code_diff_block("same\n", "same\n").find("Код не изменился."), std::string::npos);
  // One side with 1201 lines is enough to give up on the comparison, however short the other is.
  std::string big;
  for (int i = 0; i < 1201; ++i) big += "l\n";
  EXPECT_NE(code_diff_block(big, "short\n").find("Код слишком большой для построчного diff."), std::string::npos);

  // The old text ends its first line with CR LF and the new one with LF alone; "a" still counts as
  // unchanged.
  const std::string diff = code_diff_block("a\r\nb\nc\n", "a\nc\nd\n");
  EXPECT_NE(diff.find("<div class=\"dl ctx\">&nbsp; a</div><div class=\"dl del\">- b</div>"
                      "<div class=\"dl ctx\">&nbsp; c</div><div class=\"dl add\">+ d</div>"),
            std::string::npos)
      << diff;

  std::string many;
  for (int i = 0; i < 500; ++i) many += "n" + std::to_string(i) + "\n";
  const std::string long_diff = code_diff_block("old\n", many);  // 1 removed + 500 added
  // Each row has this class prefix whatever its kind, so the removed line and the added ones share
  // one limit of 500.
  EXPECT_EQ(count(long_diff, "class=\"dl "), 500u);
  EXPECT_NE(long_diff.find("Показаны первые 500 строк из 501. Полный код — ниже."), std::string::npos);
}

}  // namespace
}  // namespace lumra::userscripts
