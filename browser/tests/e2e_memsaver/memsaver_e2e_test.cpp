// The Memory Saver as a person meets it: with a one-minute idle setting a
// tab left in the background is put to sleep and comes back with its page
// when its strip button is clicked, while a tab playing sound and a tab
// holding typed, unsent text (a form field, a rich-text box, or an editor
// inside a frame of the page) stay awake.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "local_site.hpp"
#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

using namespace std::chrono_literals;

class MemSaverE2e : public UiSession {
 protected:
  static json page(testing::LumraProcess& p, std::size_t index, const std::string& source) {
    const json answer = ask(p, {{"op", "script"}, {"target", "tab"}, {"index", index}, {"source", source}});
    return answer.contains("result") ? answer["result"] : json();
  }
  static bool wait_page(testing::LumraProcess& p, std::size_t index, const std::string& condition) {
    for (int i = 0; i < 600; ++i) {
      if (page(p, index, "!!(" + condition + ")") == true) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the page never showed: " << condition;
    return false;
  }
  // The Memory Saver needs minutes of idle time: polls for up to `limit`,
  // seldom, since the loop's timed jobs run only once it had a quiet second.
  json wait_long(testing::LumraProcess& p, std::chrono::seconds limit, const std::function<bool(const json&)>& holds) {
    json s;
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      s = state(p);
      if (holds(s)) return s;
      std::this_thread::sleep_for(2500ms);
    }
    std::ifstream log_file(data() / "logs" / "lumra.log");
    std::string log((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
    ADD_FAILURE() << "state never held: " << s["tabs"].dump() << "\nthe program's log ends:\n"
                  << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    return s;
  }
  static json vm_tab(const json& s, std::size_t index) {
    const json& tabs = s["view_model"]["tabs"];
    return tabs.is_array() && tabs.size() > index ? tabs[index] : json::object();
  }
  void go(testing::LumraProcess& p, const std::string& typed) {
    press(p, testid("address"));
    ASSERT_TRUE(wait_ui(p, "document.activeElement===document.querySelector('[data-testid=address]')"));
    chord({"Control_L", "a"});
    keys(typed);
    key("Return");
  }
  void open_in_new_tab(testing::LumraProcess& p, const LocalSite& site, const std::string& name,
                       const std::string& title, std::size_t index) {
    press(p, testid("new-tab"));
    ASSERT_TRUE(eventually(p, [&](const json& s) { return s["tabs"].size() == index + 1 && s["active"] == index; }));
    go(p, site.typed(name));
    ASSERT_TRUE(eventually(p, [&](const json& s) { return s["tabs"][index]["title"] == title; }));
  }
  // A real click in the middle of the tab's page, where each test page puts
  // its field.
  bool click_page_middle(testing::LumraProcess& p, std::size_t index) {
    const json b = state(p)["tabs"][index]["bounds"];
    if (!b.is_object()) return false;
    return click_at(b["x"].get<double>() + b["w"].get<double>() / 2, b["y"].get<double>() + b["h"].get<double>() / 2);
  }
};

// Mail and site editors keep the draft in a frame of the page: one whose
// document is switched to design mode as a whole, one that holds a
// contenteditable box. Both frames fill the page.
constexpr const char* kFrameStyle = "position:fixed;inset:0;width:100%;height:100%;border:0";
const std::string kDesignFramePage =
    std::string("<iframe id=\"frame\" style=\"") + kFrameStyle + "\"></iframe><script>"
    "var d=document.getElementById('frame').contentDocument;d.open();"
    "d.write('<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;font-size:40px}</style></head>"
    "<body></body></html>');d.close();d.designMode='on';</script>";
const std::string kBoxFramePage =
    std::string("<iframe id=\"frame\" src=\"/rich\" style=\"") + kFrameStyle + "\"></iframe>";
constexpr const char* kFrameDoc = "document.getElementById('frame').contentDocument";
constexpr const char* kFrameDraft = "Dear Ann, see you at 5!";

// A second of a 440 Hz tone as a WAV file made in the page, played in a loop
// once the big button is clicked.
constexpr const char* kSoundPage =
    "<button id=\"play\" style=\"position:fixed;inset:0;width:100%;height:100%;font-size:40px\">Играть</button>"
    "<script>"
    "function tone(){var n=8000,b=new ArrayBuffer(44+n*2),v=new DataView(b);"
    "function s(o,t){for(var i=0;i<t.length;i++)v.setUint8(o+i,t.charCodeAt(i));}"
    "s(0,'RIFF');v.setUint32(4,36+n*2,true);s(8,'WAVEfmt ');v.setUint32(16,16,true);v.setUint16(20,1,true);"
    "v.setUint16(22,1,true);v.setUint32(24,8000,true);v.setUint32(28,16000,true);v.setUint16(32,2,true);"
    "v.setUint16(34,16,true);s(36,'data');v.setUint32(40,n*2,true);"
    "for(var i=0;i<n;i++)v.setInt16(44+i*2,Math.sin(i*2*Math.PI*440/8000)*8000,true);"
    "return URL.createObjectURL(new Blob([b],{type:'audio/wav'}));}"
    "var a=new Audio(tone());a.loop=true;window.__audio=a;"
    "document.getElementById('play').onclick=function(){a.play();};"
    "</script>";

TEST_F(MemSaverE2e, AnIdleTabSleepsAndWakesWithItsPageWhileASoundingTabStaysAwake) {
  LocalSite site;
  site.page("sound", "Музыка дома", kSoundPage);
  site.page("form", "Письмо",
            "<textarea id=\"draft\" style=\"position:fixed;inset:0;width:100%;height:100%;font-size:40px\"></textarea>");
  site.page("rich", "Редактор",
            "<div id=\"editor\" contenteditable=\"true\" style=\"position:fixed;inset:0;font-size:40px\"></div>");
  site.page("mailframe", "Почта", kDesignFramePage);
  site.page("boxframe", "Сайт", kBoxFramePage);
  site.page("idle", "Статья", "<h1>Длинная статья</h1><p>Текст, который давно не читали.</p>");
  site.page("front", "Передняя", "<h1>Передняя вкладка</h1>");
  prepare_settings({{"memory_saver", true}, {"memory_saver_mode", "custom"}, {"freeze_minutes", 1}, {"discard_minutes", 1}});
  auto p = start({site.url("sound")});
  ASSERT_TRUE(eventually(*p, [](const json& s) { return s["tabs"].size() == 1 && s["tabs"][0]["title"] == "Музыка дома"; }));

  // The sound starts with a real click on the page.
  ASSERT_TRUE(wait_page(*p, 0, "document.readyState==='complete'"));
  ASSERT_TRUE(click_page_middle(*p, 0));
  ASSERT_TRUE(wait_page(*p, 0, "!window.__audio.paused&&window.__audio.currentTime>0"));

  // A draft typed with real keys into a form that was never sent.
  open_in_new_tab(*p, site, "form", "Письмо", 1);
  ASSERT_TRUE(wait_page(*p, 1, "document.readyState==='complete'"));
  ASSERT_TRUE(click_page_middle(*p, 1));
  ASSERT_TRUE(wait_page(*p, 1, "document.activeElement&&document.activeElement.id==='draft'"));
  keys("draft");
  ASSERT_TRUE(wait_page(*p, 1, "document.getElementById('draft').value==='draft'"));

  // A draft typed with real keys into a rich-text box (a mail or chat
  // editor), then left for another tab.
  open_in_new_tab(*p, site, "rich", "Редактор", 2);
  ASSERT_TRUE(wait_page(*p, 2, "document.readyState==='complete'"));
  ASSERT_TRUE(click_page_middle(*p, 2));
  ASSERT_TRUE(wait_page(*p, 2, "document.activeElement&&document.activeElement.id==='editor'"));
  keys("draft");
  ASSERT_TRUE(wait_page(*p, 2, "document.getElementById('editor').textContent==='draft'"));

  // Drafts typed with real keys into the editors inside frames.
  struct FrameEditor {
    const char* name;
    const char* title;
    std::string focused;  // the frame's editor holds the focus
    std::string text;     // what the editor shows
  };
  const std::string doc = kFrameDoc;
  const std::vector<FrameEditor> frame_editors = {
      {"mailframe", "Почта", doc + ".designMode==='on'&&" + doc + ".hasFocus()", doc + ".body.textContent"},
      {"boxframe", "Сайт", doc + "&&" + doc + ".activeElement&&" + doc + ".activeElement.id==='editor'",
       doc + ".getElementById('editor').textContent"},
  };
  std::size_t index = 3;
  for (const auto& editor : frame_editors) {
    SCOPED_TRACE(editor.name);
    open_in_new_tab(*p, site, editor.name, editor.title, index);
    ASSERT_TRUE(wait_page(*p, index, doc + "&&" + doc + ".readyState==='complete'&&" + doc + ".body"));
    ASSERT_TRUE(click_page_middle(*p, index));
    ASSERT_TRUE(wait_page(*p, index, editor.focused));
    keys(std::string(kFrameDraft) + "x");
    key("BackSpace");
    ASSERT_TRUE(wait_page(*p, index, editor.text + "===" + json(kFrameDraft).dump()));
    ++index;
  }

  open_in_new_tab(*p, site, "idle", "Статья", 5);
  open_in_new_tab(*p, site, "front", "Передняя", 6);

  // The idle tab (activated after the others) falls asleep after its minute.
  const json asleep = wait_long(*p, 240s, [](const json& s) { return s["tabs"][5]["has_view"] == false; });
  ASSERT_EQ(asleep["tabs"][5]["has_view"], false);
  EXPECT_EQ(asleep["tabs"][5]["url"], site.url("idle"));
  EXPECT_EQ(vm_tab(asleep, 5)["sleeping"], true);
  // The sounding tab was idle longer and is kept awake by its sound.
  EXPECT_EQ(asleep["tabs"][0]["has_view"], true);
  const std::string reason = vm_tab(asleep, 0)["msBlock"].get<std::string>();
  EXPECT_TRUE(reason == "играет звук" || reason == "играет видео") << reason;
  // Both drafts keep their tabs awake, and the text is still there.
  EXPECT_EQ(asleep["tabs"][1]["has_view"], true);
  EXPECT_EQ(vm_tab(asleep, 1)["msBlock"], "неотправленный ввод");
  EXPECT_EQ(page(*p, 1, "document.getElementById('draft').value"), "draft");
  EXPECT_EQ(asleep["tabs"][2]["has_view"], true);
  EXPECT_EQ(vm_tab(asleep, 2)["msBlock"], "неотправленный ввод");
  EXPECT_EQ(page(*p, 2, "document.getElementById('editor').textContent"), "draft");
  for (std::size_t i = 0; i < frame_editors.size(); ++i) {
    SCOPED_TRACE(frame_editors[i].name);
    EXPECT_EQ(asleep["tabs"][3 + i]["has_view"], true);
    EXPECT_EQ(vm_tab(asleep, 3 + i)["msBlock"], "неотправленный ввод");
    EXPECT_EQ(page(*p, 3 + i, frame_editors[i].text), kFrameDraft);
  }
  EXPECT_EQ(asleep["tabs"][6]["has_view"], true) << "the active tab";

  // A click on its strip button wakes it with its address and page.
  ASSERT_TRUE(wait_ui(*p, "document.querySelectorAll('[data-testid=tab]').length===7"));
  const json r = ui(*p, "(function(){var r=document.querySelectorAll('[data-testid=tab]')[5].getBoundingClientRect();"
                        "return {x:r.x+r.width/2,y:r.y+r.height/2};})()");
  ASSERT_TRUE(click_at(r["x"].get<double>(), r["y"].get<double>()));
  ASSERT_TRUE(eventually(*p, [&](const json& s) {
    return s["active"] == 5 && s["tabs"][5]["has_view"] == true && s["tabs"][5]["url"] == site.url("idle");
  }));
  EXPECT_TRUE(wait_page(*p, 5, "document.querySelector('h1')&&document.querySelector('h1').textContent==='Длинная статья'"));
  EXPECT_TRUE(eventually(*p, [](const json& s) { return s["tabs"][5]["title"] == "Статья"; }));
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
