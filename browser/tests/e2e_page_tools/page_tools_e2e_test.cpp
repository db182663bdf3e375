// Saving a page as a picture and as one file, and finding a word in it, in
// the real program on a page served on 127.0.0.1.
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "local_site.hpp"
#include "support/temp_dir.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPageHeight = 3000;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The one file of `folder` with the extension, once it is there.
std::optional<fs::path> saved_file(const fs::path& folder, const std::string& extension) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == extension) return e.path();
  return std::nullopt;
}

std::uint32_t be32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

class PageToolsE2e : public UiSession {
 protected:
  // The user's Pictures and Downloads folders are the test's own.
  void SetUp() override {
    UiSession::SetUp();
    if (IsSkipped()) return;
    if (const char* old = std::getenv("HOME")) old_home_ = old;
    fs::create_directories(home_.path() / ".config");
    std::ofstream(home_.path() / ".config" / "user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    setenv("HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    if (old_home_) setenv("HOME", old_home_->c_str(), 1);
    UiSession::TearDown();
  }

  static json page(testing::LumraProcess& p, const std::string& source, const char* world = "page") {
    const json answer = ask(p, {{"op", "script"}, {"target", "tab"}, {"source", source}, {"world", world}});
    return answer.contains("result") ? answer["result"] : json();
  }
  static bool wait_page(testing::LumraProcess& p, const std::string& condition) {
    for (int i = 0; i < 1200; ++i) {
      if (page(p, "!!(" + condition + ")") == true) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the page never showed: " << condition;
    return false;
  }
  static std::string status(const json& s) { return s["view_model"]["status"].get<std::string>(); }

  fs::path home() const { return home_.path(); }

  // A row of the main menu, opened from the toolbar's button, by a real click.
  void menu_row(testing::LumraProcess& p, const std::string& id) {
    ASSERT_TRUE(press(p, testid("menu")));
    ASSERT_TRUE(wait_ui(p, shown(testid(id))));
    ui(p, "document.querySelector(" + json(testid(id)).dump() + ").scrollIntoView({block:'center'});true");
    ASSERT_TRUE(press(p, testid(id)));
    ASSERT_TRUE(wait_ui(p, "!LumraUi.app.local.panel||LumraUi.app.local.panel.name!=='menu'"));
  }

  // The red, green and blue the screen shows at a point of the window, once
  // they are within 12 of `want` on each channel.
  bool wait_pixel(int x, int y, std::array<int, 3> want) {
    std::optional<std::array<std::uint8_t, 3>> seen;
    for (int i = 0; i < 600; ++i) {
      seen = x_server().pixel(x, y);
      if (seen && std::abs((*seen)[0] - want[0]) <= 12 && std::abs((*seen)[1] - want[1]) <= 12 &&
          std::abs((*seen)[2] - want[2]) <= 12)
        return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "at " << x << "," << y << " the screen shows "
                  << (seen ? json(*seen).dump() : "nothing") << ", not " << json(want).dump();
    return false;
  }

 private:
  testing::TempDir home_;
  std::optional<std::string> old_home_;
};

TEST_F(PageToolsE2e, AScreenshotIsAPngOfTheWholePageAndASavedPageHoldsItsText) {
  LocalSite site;
  site.document("long",
                "<!doctype html><html><head><meta charset=utf-8><title>Длинная</title></head>"
                "<body style=\"margin:0\"><div style=\"height:" + std::to_string(kPageHeight) +
                    "px;background:linear-gradient(#fff,#36c)\"><p>Lampwright notes</p></div></body></html>");
  auto p = start({site.url("long")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Длинная"; }));
  const int width = page(*p, "document.documentElement.scrollWidth").get<int>();
  const int height = page(*p, "document.documentElement.scrollHeight").get<int>();
  ASSERT_GE(height, kPageHeight);
  ASSERT_LT(page(*p, "window.innerHeight").get<int>(), height) << "the page must be longer than the view";

  menu_row(*p, "menu-screenshot");
  const json shot = wait_state(*p, [](const json& s) { return status(s).starts_with("Скриншот: "); });
  const auto png_path = saved_file(home() / "Pictures" / "LUMRA", ".png");
  ASSERT_TRUE(png_path.has_value()) << status(shot);
  EXPECT_EQ(status(shot), "Скриншот: " + png_path->string());
  const std::string png = read_all(*png_path);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(png, 16), static_cast<std::uint32_t>(width));
  EXPECT_EQ(be32(png, 20), static_cast<std::uint32_t>(height)) << "the whole page, not the visible part";
  // The note in the page names the file, never the user's folders.
  ASSERT_TRUE(wait_page(*p, "document.getElementById('__lumra_toast')"));
  const json note = page(*p, "document.getElementById('__lumra_toast').textContent");
  EXPECT_EQ(note, "Скриншот: " + png_path->filename().string());

  // The page menu saves the page as one MHTML file in Downloads.
  ASSERT_TRUE(press(*p, testid("menu")));
  ASSERT_TRUE(wait_ui(*p, shown(testid("menu-save-page"))));
  ASSERT_TRUE(press(*p, testid("menu-save-page")));
  const json saved = wait_state(*p, [](const json& s) { return status(s).starts_with("Страница сохранена: "); });
  const auto mhtml_path = saved_file(home() / "Downloads" / "LUMRA", ".mhtml");
  ASSERT_TRUE(mhtml_path.has_value()) << status(saved);
  EXPECT_EQ(status(saved), "Страница сохранена: " + mhtml_path->string());
  std::string mhtml = read_all(*mhtml_path);
  EXPECT_NE(mhtml.find("MIME-Version"), std::string::npos);
  // The document is quoted-printable: a long line is broken by "=" and a
  // line end wherever the 76th character falls, so those go first.
  for (std::size_t at = 0; (at = mhtml.find("=\r\n", at)) != std::string::npos;) mhtml.erase(at, 3);
  EXPECT_NE(mhtml.find("Lampwright notes"), std::string::npos);

  // The QR code of the page's address shows in its panel as a picture. The
  // save's notice goes first: reported to the core as an overlay of its own,
  // it would close a panel that opened before the report arrived.
  ASSERT_TRUE(wait_ui(*p, "document.querySelector('.toast[role=status]').hidden"));
  menu_row(*p, "menu-qr");
  EXPECT_TRUE(wait_ui(*p, "(function(){var i=document.querySelector('[data-testid=qr-image]');"
                          "return !!i && i.complete && i.naturalWidth>=240 && i.naturalWidth===i.naturalHeight;})()"));
  EXPECT_EQ(ui(*p, "document.querySelector('.panel-qr .qr-url').textContent"), site.url("long"));
  finish(*p);
}

TEST_F(PageToolsE2e, CtrlFHighlightsATypedWordAndTheOtherPageToolsAnswerInThePage) {
  LocalSite site;
  site.page("words", "Слова",
            "<p>One lamp here.</p><p style=\"margin-top:1500px\">Another LAMP below.</p><p>Lampshade.</p>");
  auto p = start({site.url("words")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Слова"; }));
  press(*p, testid("address"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
  chord({"Control_L", "f"});
  ASSERT_TRUE(wait_page(*p, "document.getElementById('__lumra_find_host')"));
  keys("lamp");
  // Every occurrence, in any letter case, is highlighted in the page.
  EXPECT_TRUE(wait_page(*p, "CSS.highlights.get('lumra-find') && CSS.highlights.get('lumra-find').size===3"));
  EXPECT_TRUE(wait_page(*p, "CSS.highlights.get('lumra-find-active') && CSS.highlights.get('lumra-find-active').size===1"));

  // The copy tools answer inside the page: this page has no links and,
  // until something is selected, no selection.
  const std::string toast = "document.getElementById('__lumra_toast')";
  key("Escape");
  ASSERT_TRUE(wait_page(*p, "!document.getElementById('__lumra_find_host')"));
  menu_row(*p, "menu-copy-links");
  EXPECT_TRUE(wait_page(*p, toast + ".textContent==='На странице нет ссылок'"));
  page(*p, "window.getSelection().removeAllRanges();" + toast + ".textContent=''");
  menu_row(*p, "menu-copy-selection");
  EXPECT_TRUE(wait_page(*p, toast + ".textContent==='Нет выделенного текста'"));
  page(*p, "window.getSelection().selectAllChildren(document.querySelector('p'))");
  menu_row(*p, "menu-copy-selection");
  EXPECT_TRUE(wait_page(*p, toast + ".textContent==='Выделенное скопировано'"));

  // The reader covers the page and locks its scrolling; a second run gives
  // the page back as it was.
  menu_row(*p, "menu-reader");
  EXPECT_TRUE(wait_page(*p, "document.getElementById('__lumra_reader_host') && "
                            "document.documentElement.style.overflow==='hidden'"));
  menu_row(*p, "menu-reader");
  EXPECT_TRUE(wait_page(*p, "!document.getElementById('__lumra_reader_host') && "
                            "document.documentElement.style.overflow===''"));
  finish(*p);
}

TEST_F(PageToolsE2e, AScreenshotOfAPageTooTallForOnePictureIsDrawnInPartsUpToTheLimit) {
  LocalSite site;
  site.document("tall",
                "<!doctype html><html><head><meta charset=utf-8><title>Высокая</title></head>"
                "<body style=\"margin:0\"><div style=\"height:40000px;background:linear-gradient(#fff,#36c)\">"
                "<p>Top</p></div></body></html>");
  // As a Russian desktop starts it: its locale writes a decimal comma, and
  // the page must still go back to where it stood.
  start_env["LC_ALL"] = "ru_RU.UTF-8";
  auto p = start({site.url("tall")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Высокая"; }));
  ASSERT_GE(page(*p, "document.documentElement.scrollHeight").get<int>(), 40000);
  page(*p, "window.scrollTo(0,1200)");
  ASSERT_TRUE(wait_page(*p, "window.scrollY===1200"));

  menu_row(*p, "menu-screenshot");
  const json done = wait_state(*p, [](const json& s) {
    return status(s).starts_with("Скриншот: ") || status(s).starts_with("Не удалось");
  });
  ASSERT_TRUE(status(done).starts_with("Скриншот: ")) << status(done);
  const auto png_path = saved_file(home() / "Pictures" / "LUMRA", ".png");
  ASSERT_TRUE(png_path.has_value());
  const std::string png = read_all(*png_path);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(be32(png, 20), 30000u) << "the page's first 30,000 rows";
  EXPECT_GT(be32(png, 16), 0u);
  // The page stands where the user left it.
  EXPECT_TRUE(wait_page(*p, "window.scrollY===1200"));
  finish(*p);
}

// The rows of a PNG whose first column shows pure red.
std::vector<int> red_rows(const std::string& png) {
  struct Reader {
    const std::string* bytes;
    std::size_t at = 0;
  } reader{&png};
  cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  std::vector<int> rows;
  if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < cairo_image_surface_get_height(picture); ++y) {
      std::uint32_t px;
      std::memcpy(&px, data + static_cast<std::size_t>(y) * stride + 4 * 4, 4);
      const int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
      if (r > 200 && g < 60 && b < 60) rows.push_back(y);
    }
  }
  cairo_surface_destroy(picture);
  return rows;
}

// At 110 % a 40,000 px page is more device pixels than a picture may hold:
// the picture keeps inside the limit and the status says what it holds; its
// fixed bar is drawn once, at the top, not in every screen; and a capture
// left in a tab the user hid ends there (done, or stopped with a message),
// without scrolling the page when the user comes back.
TEST_F(PageToolsE2e, AZoomedTallScreenshotFitsThePictureLimitDrawsFixedBarsOnceAndStopsWhenHidden) {
  LocalSite site;
  site.document("tall",
                "<!doctype html><html><head><meta charset=utf-8><title>Высокая</title></head>"
                "<body style=\"margin:0\"><div style=\"position:fixed;top:0;left:0;right:0;height:50px;"
                "background:#f00\"></div><div style=\"height:40000px;background:linear-gradient(#fff,#36c)\">"
                "</div></body></html>");
  site.page("other", "Другая", "<p>другая</p>");
  auto p = start({site.url("other"), site.url("tall")});
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    return s["tabs"].size() == 2 && active_tab(s)["title"] == "Высокая" && active_tab(s)["loading"] == false;
  }));
  ASSERT_TRUE(press_in_tab(*p, "body"));
  chord({"Control_L", "equal"});
  ASSERT_TRUE(eventually(*p, [](const json& s) {
    const json& zoom = s["view_model"]["zoom"];
    return zoom.is_number() && std::abs(zoom.get<double>() - 1.1) < 0.01;
  }));

  menu_row(*p, "menu-screenshot");
  const json done = wait_state(*p, [](const json& s) {
    return status(s).starts_with("Скриншот: ") || status(s).starts_with("Не удалось");
  });
  ASSERT_TRUE(status(done).starts_with("Скриншот: ")) << status(done);
  EXPECT_NE(status(done).find("(на снимке верхние 29788 из 40000 пикселей страницы)"), std::string::npos)
      << status(done);
  const auto png_path = saved_file(home() / "Pictures" / "LUMRA", ".png");
  ASSERT_TRUE(png_path.has_value());
  const std::string png = read_all(*png_path);
  ASSERT_GT(png.size(), 24u);
  EXPECT_LE(be32(png, 20), 32767u);
  EXPECT_GT(be32(png, 20), 30000u);
  const std::vector<int> red = red_rows(png);
  ASSERT_FALSE(red.empty());
  EXPECT_EQ(red.front(), 0);
  EXPECT_LT(red.back(), 60) << red.size() << " red rows, the last at " << red.back();
  EXPECT_TRUE(wait_page(*p, "window.scrollY===0"));

  // Once more, and the user goes to the other tab at once.
  page(*p, "window.scrollTo(0,900)");
  ASSERT_TRUE(wait_page(*p, "window.scrollY===900"));
  menu_row(*p, "menu-screenshot");
  const auto tall = active_tab(state(*p))["view_id"].get<std::uint64_t>();
  ASSERT_TRUE(eventually(*p, [](const json& s) { return status(s) == "Готовлю скриншот страницы…"; }));
  ASSERT_TRUE(press(*p, "[data-testid=tab]:not([data-id=\"" + std::to_string(tall) + "\"])"));
  // Finished behind the other tab, or stopped with a message; never left
  // waiting for the user to come back.
  const json ended = wait_state(*p, [](const json& s) { return status(s) != "Готовлю скриншот страницы…"; });
  EXPECT_TRUE(status(ended).starts_with("Скриншот: ") ||
              status(ended) == "Не удалось сохранить скриншот: вкладку скрыли до конца снимка, открой её и повтори")
      << status(ended);
  ASSERT_TRUE(press(*p, "[data-testid=tab][data-id=\"" + std::to_string(tall) + "\"]"));
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active_tab(s)["view_id"] == tall; }));
  EXPECT_TRUE(wait_page(*p, "window.scrollY===900"));
  finish(*p);
}

TEST_F(PageToolsE2e, TheFindBarRepaintsItsHighlightsOnEveryKey) {
  LocalSite site;
  site.page("moon", "Луна", "<p id=\"w\" style=\"font-size:72px;margin:0\">moon</p>");
  auto p = start({site.url("moon")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Луна"; }));
  press(*p, testid("address"));
  ASSERT_TRUE(wait_ui(*p, "document.activeElement===document.querySelector('[data-testid=address]')"));
  chord({"Control_L", "f"});
  ASSERT_TRUE(wait_page(*p, "document.getElementById('__lumra_find_host')"));
  keys("moo");
  ASSERT_TRUE(wait_page(*p, "CSS.highlights.get('lumra-find-active').size===1"));

  // A point of the word's box above its letters: the highlight's colour, not ink.
  const json r = page(*p, "(function(){var g=document.createRange();g.selectNodeContents(document.getElementById('w').firstChild);"
                          "var b=g.getBoundingClientRect();return [b.left+b.width/3,b.top+b.height*0.12];})()");
  const json b = state(*p)["tabs"][0]["bounds"];
  const int x = static_cast<int>(b["x"].get<double>() + r[0].get<double>());
  const int y = static_cast<int>(b["y"].get<double>() + r[1].get<double>());
  ASSERT_TRUE(wait_pixel(x, y, {0xff, 0x9d, 0x3c})) << "the active match is painted";
  keys("x");
  ASSERT_TRUE(wait_page(*p, "CSS.highlights.get('lumra-find').size===0"));
  EXPECT_TRUE(wait_pixel(x, y, {0xfd, 0xfd, 0xf8})) << "the old match is painted over";
  key("BackSpace");
  EXPECT_TRUE(wait_pixel(x, y, {0xff, 0x9d, 0x3c})) << "and painted again";
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
