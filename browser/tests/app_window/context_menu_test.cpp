// The browser's page context menu: when it opens, the data the UI page
// draws it from, and what each action does.
#include "app/context_menu/context_menu.hpp"

#include "window_fixture.hpp"

namespace lumra::app::test {
namespace {

using nlohmann::json;

// Opens the page context menu on a fake window and runs its actions, checking what reaches the UI
// page, the tabs, the clipboard and the page's view. A right click is fired on a view, which
// answers at once whether the engine's own menu is suppressed; the request itself is posted and
// opens the menu only when the events are delivered. The opening is a script call in the UI page,
// and its argument is parsed back as the menu data. Actions travel the other way, as ctxAct
// commands carrying the clicked link, image, page or selection. The settings made here fix the
// look and the search engine each test begins with.
storage::Store with_style(const std::string& style) {
  storage::Store store = storage::default_store();
  store.settings.ui_style = style;
  store.settings.search_engine = "own";
  return store;
}

class ContextMenuTest : public WindowFixture {
 protected:
  // Makes a new window with two tabs, of which b is opened last and so is active. Tests with a
  // table of rows call it once per row and rely on starting with two tabs and no earlier menu.
  void start(const std::string& style = "firefox") {
    make_window_app(with_style(style));
    a = open_tab("https://a.test/");
    b = open_tab("https://b.test/page");
  }

  // The menu data of the last opening, or null when none opened.
  json opened() {
    const auto scripts = ui_scripts_with("__lumraCtxOpen(");
    if (scripts.empty()) return nullptr;
    const std::string& s = scripts.back();
    // 15 is the length of the searched text with its bracket, so the JSON starts right after it.
    const auto from = s.find("__lumraCtxOpen(") + 15;
    // The search for the end runs from the back, because a link or selection in the data may
    // itself contain the closing characters.
    return json::parse(s.substr(from, s.rfind(");") - from));
  }

  // The context plays the part of the menu data the UI page would send back; actions that need
  // none send an empty object.
  void act(const std::string& act, json ctx = json::object()) {
    command({{"cmd", "ctxAct"}, {"act", act}, {"ctx", ctx}});
  }

  std::uint64_t a = 0, b = 0;
};

TEST_F(ContextMenuTest, ARightClickOpensTheMenuOnlyWhereItMay) {
  // Suppressing the engine's menu and opening the browser's are separate results: right after a
  // gesture the first happens without the second, so no menu shows at all.
  struct Row {
    const char* why;
    const char* style;
    const char* page;
    std::uint64_t gesture_age_ms;  // 0: no gesture
    bool engine_menu_suppressed;
    bool opened;
  };
  const Row rows[] = {
      {"a web page", "firefox", "https://b.test/page", 0, true, true},
      {"a local file", "firefox", "file:///home/u/a.html", 0, true, true},
      {"the engine's menu in another look", "chrome", "https://b.test/page", 0, false, false},
      {"an internal page keeps the engine's", "firefox", "lumra://settings", 0, false, false},
      {"right after a mouse gesture", "firefox", "https://b.test/page", 699, true, false},
      {"a gesture long enough ago", "firefox", "https://b.test/page", 700, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    start(row.style);
    // The stamp is the test clock's time less the age. Ages 699 and 700 sit on both sides of the
    // limit: the first still blocks the menu, the second no longer does.
    if (row.gesture_age_ms) app().tabs.cells.gesture_ms->store(clock.unix_millis() - row.gesture_age_ms);
    platform::ContextMenuRequest request;
    request.x = 40;
    request.y = 50;
    request.page_url = row.page;
    EXPECT_EQ(extras().fire_context_menu(view_id_of(b), request), row.engine_menu_suppressed);
    // The menu opens from a posted event, so before this step nothing could be found in the UI
    // page's scripts.
    deliver_posted();
    EXPECT_EQ(!opened().is_null(), row.opened);
    EXPECT_EQ(app().ui.context_menu_shown, row.opened);
  }
}

TEST_F(ContextMenuTest, TheMenuDataCarriesWhatThePageReads) {
  start();
  // Back is possible and forward is not, which must come out as the two flags in the menu data.
  extras().histories[view_id_of(b)] = {true, false};
  clipboard->text = "из буфера";
  // The request counts from the page's corner and the menu from the window's, so the page's
  // position is needed to work out the expected place.
  const platform::Rect page = app().tabs.list.at(tab_index(b)).webview->bounds();
  platform::ContextMenuRequest request;
  // A place left of the page is pulled in: -5 becomes 12 before the page's own x is added, while
  // 30 passes unchanged.
  request.x = -5;
  request.y = 30;
  request.kind = 1;
  request.link = "https://c.test/link";
  request.source = "https://c.test/i.png";
  request.page_url = "https://b.test/page";
  ASSERT_EQ(extras().fire_context_menu(view_id_of(b), request), true);
  deliver_posted();
  const json menu = opened();
  ASSERT_TRUE(menu.is_object());
  // The whole object is compared, so a field that is added, dropped or renamed on the way to the
  // UI page fails here.
  EXPECT_EQ(menu, (json{{"back", true},
                        {"editable", false},
                        {"engine", "own"},
                        {"engineName", "LUMRA"},
                        {"forward", false},
                        {"kind", 1},
                        {"link", "https://c.test/link"},
                        {"page", "https://b.test/page"},
                        {"paste", true},
                        {"sel", ""},
                        {"src", "https://c.test/i.png"},
                        {"tab", b},
                        {"x", 12 + static_cast<int>(page.x)},
                        {"y", 30 + static_cast<int>(page.y)}}));
  EXPECT_GT(page.y, 0) << "the menu sits below the bars";
}

TEST_F(ContextMenuTest, ARequestForAnotherTabOpensNothing) {
  start();
  ShowContextMenu request;
  // The event is handed straight to the opening function, as if the active tab had changed between
  // the click and its delivery.
  request.view = a;  // b is active
  request.page = "https://a.test/";
  context_menu::open_context_menu_js(app(), request);
  EXPECT_TRUE(opened().is_null());
  EXPECT_FALSE(app().ui.context_menu_shown);
}

TEST_F(ContextMenuTest, ASelectionIsAskedOfThePageBeforeTheMenuOpens) {
  start();
  // Answers only the script that reads the selection. The result is JSON text, so the inner quotes
  // belong to it and are gone once the menu data holds the plain string.
  views().script_responder = [](const platform::fake::ViewRecord&, const platform::fake::ScriptCall& call)
      -> std::optional<platform::ScriptResult> {
    if (call.source.find("getSelection") != std::string::npos) return platform::ScriptResult(R"("выделено")");
    return std::nullopt;
  };
  platform::ContextMenuRequest request;
  request.kind = 2;
  request.page_url = "https://b.test/page";
  ASSERT_EQ(extras().fire_context_menu(view_id_of(b), request), true);
  deliver_posted();
  // The page's answer arrives through the loop, so the menu is not there right after delivery; the
  // wait ends as soon as it opens, or after five seconds.
  ASSERT_TRUE(loop.run_until([&] { return !opened().is_null(); }, std::chrono::milliseconds(5000)));
  EXPECT_EQ(opened()["sel"], "выделено");
}

TEST_F(ContextMenuTest, OpeningLinksTakesOnlyWebAddressesAndFilesFromFilePages) {
  struct Row {
    const char* act;
    const char* target;
    const char* page;
    bool opens;
    bool is_private;
  };
  // The same kind of file address is refused from a web page and accepted from a file page, so the
  // page in the context decides, not the target alone.
  const Row rows[] = {
      {"link.open", "https://c.test/", "https://b.test/page", true, false},
      {"link.private", "http://c.test/", "https://b.test/page", true, true},
      {"img.open", "https://c.test/i.png", "https://b.test/page", true, false},
      {"img.private", "https://c.test/i.png", "https://b.test/page", true, true},
      {"link.open", "javascript:alert(1)", "https://b.test/page", false, false},
      {"img.open", "data:text/html,<script>x</script>", "https://b.test/page", false, false},
      {"link.open", "file:///etc/passwd", "https://b.test/page", false, false},
      {"link.open", "file:///home/u/b.html", "file:///home/u/a.html", true, false},
      {"link.open", "", "https://b.test/page", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.act) + " " + row.target);
    start();
    // Image actions read their address from "src" and link actions from "link", so the row's
    // target has to go under the matching key.
    const bool image = std::string_view(row.act).starts_with("img.");
    act(row.act, {{image ? "src" : "link", row.target}, {"page", row.page}});
    if (!row.opens) {
      EXPECT_EQ(app().tabs.list.size(), 2u);
      continue;
    }
    ASSERT_EQ(app().tabs.list.size(), 3u);
    // The active value is an index into the list, and the new tab must have become the active one
    // for this to find it.
    const Tab& fresh = app().tabs.list.at(app().tabs.active);
    EXPECT_EQ(fresh.url, row.target);
    EXPECT_EQ(fresh.is_private, row.is_private);
  }
}

TEST_F(ContextMenuTest, SearchingTheSelectionOpensItsSearchInANewTab) {
  start();
  app().store.settings.search_engine = "ddg";  // the outside engine: no scraping thread here
  act("sel.search", {{"sel", "  \n "}});
  EXPECT_EQ(app().tabs.list.size(), 2u) << "nothing to search";
  // The outer space and line break are trimmed before encoding. Inner spaces become plus signs,
  // and each Cyrillic letter becomes two UTF-8 bytes, as к gives %D0%BA.
  act("sel.search", {{"sel", " кот и пёс\n"}});
  ASSERT_EQ(app().tabs.list.size(), 3u);
  const Tab& fresh = app().tabs.list.at(app().tabs.active);
  EXPECT_EQ(fresh.url, "https://duckduckgo.com/?q=%D0%BA%D0%BE%D1%82+%D0%B8+%D0%BF%D1%91%D1%81");
  EXPECT_FALSE(fresh.is_private);
  // Both actions hide the menu, the blank selection included, though it opened no tab.
  EXPECT_EQ(ui_scripts_with("__lumraHideCtxMenu").size(), 2u);
}

TEST_F(ContextMenuTest, SavingGoesThroughTheDownloadHandlingNeverThroughThePage) {
  start();
  auto& page = tab_record(b);
  // Taken before the actions, so scripts from loading the page are not mistaken for ones an action
  // ran.
  const std::size_t scripts_before = page.scripts.size();
  act("img.save", {{"src", "https://c.test/i.png"}});
  act("link.save", {{"link", "https://c.test/file.zip"}});
  act("link.save", {{"link", "javascript:void(0)"}});
  act("img.save", {{"src", ""}});
  std::vector<std::string> downloads;
  for (const auto& call : page.calls)
    if (call.starts_with("download ")) downloads.push_back(call);
  // Four actions give two downloads: the javascript address and the empty one are dropped before
  // they reach the view.
  EXPECT_EQ(downloads, (std::vector<std::string>{"download https://c.test/i.png", "download https://c.test/file.zip"}));
  EXPECT_EQ(page.scripts.size(), scripts_before) << "no script clicks in the page";
  EXPECT_EQ(ui_scripts_with("__lumraHideCtxMenu").size(), 4u) << "every action hides the menu";
}

TEST_F(ContextMenuTest, EditingAndClipboardActions) {
  start();
  using platform::EditingCommand;
  const std::uint64_t view = view_id_of(b);

  act("paste");
  EXPECT_EQ(app().status, "Буфер обмена пуст.");
  EXPECT_TRUE(extras().editing.empty()) << "nothing reaches the page";

  // Quotes and a line break would need escaping if the text were put into a script; the paste goes
  // out as an editing command instead.
  clipboard->text = "строка \"в кавычках\"\nи вторая";
  act("paste");
  EXPECT_EQ(app().status, "Вставлено.");

  // Copying takes the text from the context the menu sent, not from the page, and adds no editing
  // command.
  act("copy", {{"sel", "выделение"}});
  EXPECT_EQ(clipboard->text, "выделение");
  EXPECT_EQ(app().status, "Скопировано.");

  // Cutting is two steps: the text goes to the clipboard, then the page is told to delete its
  // selection.
  act("cut", {{"sel", "вырезать"}});
  EXPECT_EQ(clipboard->text, "вырезать");
  EXPECT_EQ(app().status, "Вырезано.");

  act("link.copy", {{"link", "https://c.test/"}});
  EXPECT_EQ(app().status, "Ссылка скопирована.");
  act("img.copyurl", {{"src", "https://c.test/i.png"}});
  EXPECT_EQ(clipboard->text, "https://c.test/i.png");
  EXPECT_EQ(app().status, "Адрес изображения скопирован.");

  act("undo");
  act("redo");
  act("selectall");
  act("delete");
  // The exact order shows which actions touch the page. The paste from an empty clipboard, the
  // copy and the two address copies left no entry, and the first deletion belongs to the cut.
  EXPECT_EQ(extras().editing,
            (std::vector<std::pair<std::uint64_t, EditingCommand>>{{view, EditingCommand::paste},
                                                                   {view, EditingCommand::delete_selection},
                                                                   {view, EditingCommand::undo},
                                                                   {view, EditingCommand::redo},
                                                                   {view, EditingCommand::select_all},
                                                                   {view, EditingCommand::delete_selection}}));
}

TEST_F(ContextMenuTest, PageActions) {
  start();
  const std::uint64_t view = view_id_of(b);
  act("back");
  act("forward");
  EXPECT_NE(std::find(tab_record(b).calls.begin(), tab_record(b).calls.end(), "back"), tab_record(b).calls.end());
  EXPECT_NE(std::find(tab_record(b).calls.begin(), tab_record(b).calls.end(), "forward"), tab_record(b).calls.end());

  act("inspect");
  EXPECT_EQ(extras().inspected, std::vector<std::uint64_t>{view});

  act("print");
  EXPECT_EQ(extras().printed, std::vector<std::uint64_t>{view});
  // From here the fake refuses to print, so the second print has to end in a status text.
  extras().print_fails = true;
  act("print");
  EXPECT_EQ(app().status, "Печать недоступна.");

  act("viewsource", {{"page", "lumra://settings"}});
  EXPECT_EQ(app().status, "Исходный код доступен только для веб-страниц.");
  EXPECT_EQ(app().tabs.list.size(), 2u);

  // The source text comes from the view, and the new tab is then loaded with HTML under a
  // view-source address rather than fetching the page again.
  extras().sources[view] = "<p>a & b</p>";
  act("viewsource", {{"page", "https://b.test/page"}});
  ASSERT_EQ(app().tabs.list.size(), 3u);
  const Tab& source = app().tabs.list.at(app().tabs.active);
  EXPECT_EQ(source.url, "view-source:https://b.test/page");
  const auto& loads = tab_record(source.id).calls;
  EXPECT_NE(std::find(loads.begin(), loads.end(), "html view-source:https://b.test/page"), loads.end());

  const auto pushes = app().ui.pushes;
  act("sel.search", {{"sel", "что-то"}});
  EXPECT_GT(app().ui.pushes, pushes) << "only hides the menu and pushes";
  // A results page fetches on its own thread: it reports before the test
  // ends, so no thread outlives the App.
  if (app().tabs.list.at(app().tabs.active).url.starts_with("lumra://search")) {
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
      // Events are only looked at, not passed to the App: the test needs to know that the search
      // has reported, not what it found.
      for (const auto& e : posted()) answered = answered || std::holds_alternative<SearchResults>(e);
      if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(answered);
  }
}

}  // namespace
}  // namespace lumra::app::test
