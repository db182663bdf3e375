// A filter list imported from a file on disk in the running program: the
// settings button pressed by hand, the file picked in the system's open-file
// dialog by keys, and a page whose image lives on a host the list blocks.
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "local_site.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

// Images on a second loopback address: a host of its own for the list to name.
class ImageHost {
 public:
  ImageHost() {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                      "<rect width=\"40\" height=\"30\" fill=\"red\"/></svg>",
                      "image/svg+xml");
    });
    port_ = server_.bind_to_any_port("127.0.0.2");
    thread_ = testing::serve_in_background(server_);
  }
  ~ImageHost() {
    server_.stop();
    thread_.join();
  }
  [[nodiscard]] std::string url(const std::string& name) const {
    return "http://127.0.0.2:" + std::to_string(port_) + "/" + name;
  }
  [[nodiscard]] int hits() const { return hits_.load(); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> hits_{0};
};

class FilterListImport : public UiSession {
 protected:
  static json active(const json& s) { return active_tab(s); }

  // The image either drew (its natural width) or failed; null while pending.
  static std::string image_outcome() {
    return "(function(){var i=document.getElementById('ad');if(!i||!i.complete)return null;"
           "return i.naturalWidth;})()";
  }
  int wait_image(testing::LumraProcess& p) {
    for (int i = 0; i < 1200; ++i) {
      const json w = tab(p, image_outcome());
      if (w.is_number()) return w.get<int>();
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the image never settled";
    return -1;
  }
};

TEST_F(FilterListImport, AListPickedInTheDialogBlocksItsHostsImagesOnTheNextPage) {
  ImageHost images;
  LocalSite site;
  const auto page = [&](const std::string& image) {
    return "<p>страница</p><img id=\"ad\" src=\"" + images.url(image) + "\"><div class=\"banner-x\">баннер</div>";
  };
  site.page("before", "До", page("a.svg"));
  site.page("after", "После", page("b.svg"));

  testing::TempDir lists;
  const auto list = lists / "blocklist.txt";
  // Two rules name less than the whole host (a path, an option): left out and counted.
  std::ofstream(list) << "[Adblock Plus 2.0]\n! Title: test\r\n||127.0.0.2^\n||127.0.0.1/ads/\n"
                         "||127.0.0.1^$image\n@@||127.0.0.1^\n##.banner-x\n";

  auto p = start();
  // Nothing blocks the image host yet: the image comes and draws.
  open_typed(*p, site.url("before"), "До");
  EXPECT_EQ(wait_image(*p), 40);
  EXPECT_EQ(images.hits(), 1);

  press(*p, testid("menu"));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-settings"))));
  press(*p, testid("menu-settings"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["open_panel"] == "settings"; }));
  const std::string button = "[data-panel=settings] [data-cmd=adblockImport]";
  ui(*p, "(function(){var e=document.querySelector(" + json(button).dump() +
             ");if(e)e.scrollIntoView({block:'center',behavior:'instant'});return !!e;})()");
  ASSERT_TRUE(wait_ui(*p, shown(button)));
  ASSERT_TRUE(press(*p, button));
  answer_file_dialog("Импорт фильтров EasyList", list, true);
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["status"] ==
           "Правила блокировки обновлены: uBO/EasyList: +1 доменов, +1 селекторов; "
           "пропущено правил с путём или условиями: 2.";
  })) << state(*p)["status"];

  // The next page asks for its image in vain: the request never leaves, and
  // the ad-block panel counts what the network filter stopped.
  open_typed(*p, site.url("after"), "После");
  EXPECT_EQ(wait_image(*p), 0);
  EXPECT_EQ(images.hits(), 1);
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"adblock"})"}});
  EXPECT_TRUE(wait_ui(*p, "[...document.querySelectorAll('[data-panel=adblock] .card')].some(function(c){"
                          "return c.textContent.includes('За этот запуск: 1 запросов');})"))
      << ui(*p, "(document.querySelector('[data-panel=adblock]')||{}).textContent");
  ask(*p, {{"op", "command"}, {"text", R"({"cmd":"panel","name":"adblock"})"}});

  // A page of the blocked host typed into the address bar: the tab says it
  // was blocked instead of staying empty.
  type_address(*p, images.url("page.html"));
  ASSERT_TRUE(eventually(*p, [](const json& s) { return active(s)["title"] == "Страница заблокирована"; }))
      << state(*p).dump();
  EXPECT_TRUE(wait_tab(*p, "document.body.innerText.includes('есть в списке блокировки рекламы и слежки')"));
  EXPECT_EQ(images.hits(), 1);
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
