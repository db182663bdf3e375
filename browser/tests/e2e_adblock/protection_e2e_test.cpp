// Site protection in the running program: addresses typed into the address
// bar, the warning page's button pressed with a real click, pages served on
// 127.0.0.1.
#include <chrono>
#include <string>
#include <thread>

#include "local_site.hpp"
#include <filesystem>

#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

class Protection : public UiSession {
 protected:
  static json active(const json& s) { return s["tabs"][s["active"].get<std::size_t>()]; }
  bool wait_log(const std::string& line) {
    for (int i = 0; i < 1200; ++i) {
      if (testing::read_file(data() / "logs" / "lumra.log").find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the log never said: " << line;
    return false;
  }
  void type_into_address_bar(testing::LumraProcess& p, const std::string& text) {
    const std::string field = "document.querySelector('[data-testid=address]')";
    ASSERT_TRUE(wait_ui(p, shown(testid("address"))));
    press(p, testid("address"));
    ASSERT_TRUE(wait_ui(p, "document.activeElement===" + field));
    ASSERT_TRUE(wait_ui(p, field + ".select(),true"));
    keys(text);
    ASSERT_TRUE(wait_ui(p, field + ".value===" + json(text).dump()));
    key("Return");
  }
  bool wait_warning(testing::LumraProcess& p, const std::string& url) {
    return eventually(p, [&](const json& s) { return active(s)["title"] == "Опасный сайт" && active(s)["url"] == url; }) &&
           wait_tab(p, "document.body.innerText.includes('Сайт выглядит опасным')") &&
           // No service of another system is named: none stands behind it here.
           wait_tab(p, "!/Microsoft|SmartScreen|Windows/i.test(document.body.innerText)") &&
           wait_tab(p, "document.getElementById('go')!==null");
  }
};

TEST_F(Protection, WarningPagesStopDangerousAddressesAndTheirButtonServesOnlyThatPageOnce) {
  LocalSite site;
  site.page("p", "Местная", "<p>обычная страница</p>");
  site.page("after", "После", "<p>вторая</p>");
  auto p = start();

  // A known test host never leaves the machine: the warning page stands in.
  type_into_address_bar(*p, "https://malware.wicar.org/x");
  ASSERT_TRUE(wait_warning(*p, "https://malware.wicar.org/x"));

  // "@" in the authority of a loopback address is diverted too.
  const std::string base = site.url("p").substr(0, site.url("p").size() - 2);  // "http://127.0.0.1:N"
  const std::string at_url = "http://lumra@" + base.substr(7) + "/p";
  type_into_address_bar(*p, at_url);
  ASSERT_TRUE(wait_warning(*p, at_url));
  EXPECT_TRUE(wait_tab(*p, "document.querySelector('.why').textContent.includes('символ @')"));
  const json nonce = tab(*p, "document.scripts[0].textContent.match(/n=\"([0-9a-f]+)\"/)[1]");
  ASSERT_TRUE(nonce.is_string());

  // The page itself navigates away: its nonce dies with it.
  tab(*p, "location.href=" + json(site.url("p")).dump() + ";0");
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Местная"; }));
  tab(*p, "window.ipc.postMessage(JSON.stringify({tw:'allowbad',url:" + json(at_url).dump() +
              ",nonce:" + nonce.dump() + "}));0");
  ASSERT_TRUE(wait_log("allowbad без страницы предупреждения отклонён"));
  EXPECT_EQ(active(state(*p))["url"], site.url("p"));

  // A fresh warning, and its button pressed by the user opens the page.
  type_into_address_bar(*p, at_url);
  ASSERT_TRUE(wait_warning(*p, at_url));
  ASSERT_TRUE(press_in_tab(*p, "#go"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Местная"; }));

  // The host stays allowed for the run: the next visit is not diverted.
  const std::string after = "http://lumra@" + base.substr(7) + "/after";
  type_into_address_bar(*p, after);
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "После"; }));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
