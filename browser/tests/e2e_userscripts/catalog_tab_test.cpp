// The catalog tab of the extensions panel in the running program: the
// built-in catalog listed, searched by typing and sorted by the selector,
// all answered by the core (nothing leaves the machine).
#include <chrono>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

// The names the catalog tab shows, in order.
const std::string kNames =
    "[...document.querySelectorAll('.us-cat-row .row-title')].map(function(e){return e.textContent;})";

TEST_F(UiSession, TheCatalogTabListsSearchesAndSortsTheBuiltInCatalog) {
  auto p = start();
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"extensions"})"}});
  ASSERT_TRUE(wait_ui(*p, "!!document.querySelector('.us-tab-catalog')"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.us-tab-catalog').setAttribute('data-testid','us-cat-tab'),true"));
  press(*p, testid("us-cat-tab"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('.us-cat-row').length>=10"))
      << ui(*p, "JSON.stringify(window.__lumraUserscripts()).slice(0,3000)");
  EXPECT_EQ(ui(*p, kNames + "[0]"), "Return YouTube Dislike");  // the most installed first
  EXPECT_TRUE(ui(*p, "document.querySelector('.us-cat-meta').textContent.startsWith('Greasy Fork · ')").get<bool>());

  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.us-cat-q').setAttribute('data-testid','us-cat-q'),true"));
  press(*p, testid("us-cat-q"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('.us-cat-q')"));
  keys("tag:youtube");
  ASSERT_TRUE(wait_ui(*p, kNames + ".join('|')==='Return YouTube Dislike|Video Downloader Button|YouTube Speed Keys'"))
      << ui(*p, kNames + ".join('|')");

  // Another order, picked in the page: the reply for it replaces the list.
  ASSERT_TRUE(wait_ui(*p, "(function(){var s=document.querySelector('.us-cat-sort');s.value='rating';"
                          "s.dispatchEvent(new Event('change'));return true;})()"));
  EXPECT_TRUE(wait_ui(*p, kNames + ".join('|')==='Return YouTube Dislike|YouTube Speed Keys|Video Downloader Button'"))
      << ui(*p, kNames + ".join('|')");
  finish(*p);
}

// A fresh live cache in the profile joins the catalog at start; its entry's
// install button asks the core, whose refusal of a plain address reaches
// the panel, and nothing is installed.
TEST_F(UiSession, ALiveCatalogEntryIsListedAndItsPlainCodeAddressIsRefused) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  const json cache = {{"generated", std::to_string(now)},
                      {"saved", now},
                      {"scripts", {{{"id", 990001}, {"name", "Живая запись zeta"}, {"author", "Сайт"}, {"total", 1},
                                    {"code_url", "http://127.0.0.1:9/scripts/990001/script.user.js"},
                                    {"url", "http://127.0.0.1:9/en/scripts/990001"}}}}};
  std::filesystem::create_directories(data() / "userscripts");
  testing::write_file(data() / "userscripts" / "catalog-live.json", cache.dump());
  auto p = start();
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"extensions"})"}});
  ASSERT_TRUE(wait_ui(*p, "!!document.querySelector('.us-tab-catalog')"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.us-tab-catalog').setAttribute('data-testid','us-cat-tab'),true"));
  press(*p, testid("us-cat-tab"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('.us-cat-row').length>=10"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.us-cat-q').setAttribute('data-testid','us-cat-q'),true"));
  press(*p, testid("us-cat-q"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('.us-cat-q')"));
  keys("zeta");
  ASSERT_TRUE(wait_ui(*p, kNames + ".join('|')==='Живая запись zeta'")) << ui(*p, kNames + ".join('|')");
  EXPECT_TRUE(ui(*p, "document.querySelector('.us-cat-meta').textContent.endsWith(' · обновлён')").get<bool>());

  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.us-cat-install').setAttribute('data-testid','us-cat-install'),true"));
  press(*p, testid("us-cat-install"));
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.us-cat-note').textContent==="
                          "'Не удалось скачать код: Разрешены только https-адреса.'"))
      << ui(*p, "document.querySelector('.us-cat-note').textContent");
  EXPECT_FALSE(ui(*p, "!!document.querySelector('.us-prompt')").get<bool>());
  EXPECT_FALSE(std::filesystem::exists(data() / "userscripts" / "990001-script.user.js"));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
