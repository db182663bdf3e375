/*
 * Puts page questions (alert, confirm, prompt) to tab views through a fake dialog service and
 * checks which one the browser shows and which answer gets back to the page. Questions wait per
 * tab, and shown_page_dialog gives one only for the active tab, so activating or closing tabs
 * changes what is shown. An answer must name both the tab and the serial of the question.
 */
#include "app/tabs/page_dialogs.hpp"

#include "app/tabs/activate.hpp"
#include "app/tabs/close.hpp"
#include "app/tabs/retire.hpp"
#include "platform/view_extras/fake_page_dialogs.hpp"
#include "tabs_fixture.hpp"

namespace lumra::app::tabs::test {
namespace {

// Swaps the installed dialog service for a fake before any test opens a tab, so the views attach
// to the fake.
class PageDialogsTest : public TabsFixture {
 protected:
  PageDialogsTest() {
    auto fake = std::make_unique<platform::fake::FakePageDialogs>();
    // The service takes ownership on the next line. This plain pointer is for inspection and is
    // valid only while the fake stays installed.
    dialogs = fake.get();
    previous = platform::install_page_dialogs(std::move(fake));
  }
  ~PageDialogsTest() override {
    // Live and retired views go first, while the service they attached to still exists. Putting
    // the old one back ends the fake's life.
    state.list.clear();
    state.retired_webviews.clear();
    (void)platform::install_page_dialogs(std::move(previous));
  }
  // The tab must be awake, as a sleeping one has no view to ask from.
  std::uint64_t view_of(std::uint64_t tab_id) { return find_tab(state, tab_id)->webview->id(); }
  // The serial passed in is 0. The returned one identifies the question and is what an answer has
  // to carry.
  std::uint64_t ask(std::uint64_t tab_id, platform::PageDialogKind kind, const std::string& text = "Вопрос?") {
    return dialogs->ask(view_of(tab_id), platform::PageDialog{0, kind, text, "", "https://a.test/", false});
  }

  platform::fake::FakePageDialogs* dialogs = nullptr;
  std::unique_ptr<platform::PageDialogs> previous;
};

TEST_F(PageDialogsTest, AQuestionIsShownOnlyOverItsOwnTabAndOnlyItsAnswerReachesThePage) {
  const std::uint64_t a = open("https://a.test/");
  const std::uint64_t b = open("https://b.test/");
  EXPECT_TRUE(dialogs->attached.contains(view_of(a)));  // every tab view is asked through the browser
  const std::uint64_t first = ask(a, platform::PageDialogKind::prompt);
  // b is active: a's question waits for its tab.
  EXPECT_FALSE(shown_page_dialog(state));
  Tabs t = tabs();
  // Index 0 is a. Activation alone brings up the waiting question, without asking the page again.
  activate_tab(t, 0);
  ASSERT_TRUE(shown_page_dialog(state));
  EXPECT_EQ(shown_page_dialog(state)->dialog.serial, first);
  EXPECT_EQ(shown_page_dialog(state)->tab, a);

  // An answer for another serial, or sent for another tab, answers nothing.
  answer_page_dialog(t, a, first + 100, {true, "x", ""});
  answer_page_dialog(t, b, first, {true, "x", ""});
  EXPECT_TRUE(dialogs->answers.empty());
  ASSERT_TRUE(shown_page_dialog(state));

  answer_page_dialog(t, a, first, {true, "Ответ, с Заглавной!", ""});
  ASSERT_EQ(dialogs->answers.size(), 1u);
  EXPECT_EQ(dialogs->answers[0].serial, first);
  EXPECT_TRUE(dialogs->answers[0].answer.accept);
  // The text reaches the page unchanged, with its capitals and punctuation.
  EXPECT_EQ(dialogs->answers[0].answer.text, "Ответ, с Заглавной!");
  EXPECT_FALSE(shown_page_dialog(state));
  // A second click on the question that is gone is dropped.
  answer_page_dialog(t, a, first, {true, "again", ""});
  EXPECT_EQ(dialogs->answers.size(), 1u);
}

TEST_F(PageDialogsTest, AClosedTabTakesItsQuestionsAlongAndTheNextTabShowsItsOwn) {
  const std::uint64_t a = open("https://a.test/");
  const std::uint64_t b = open("https://b.test/");
  (void)ask(a, platform::PageDialogKind::confirm);
  (void)ask(b, platform::PageDialogKind::alert);
  (void)ask(b, platform::PageDialogKind::alert, "второй");
  ASSERT_TRUE(shown_page_dialog(state));
  // Both of b's questions count, including the one shown. The one waiting in a does not.
  EXPECT_EQ(shown_page_dialog(state)->waiting, 2u);
  EXPECT_EQ(shown_page_dialog(state)->dialog.kind, platform::PageDialogKind::alert);

  Tabs t = tabs();
  // Closing b drops its two questions and makes a active, so a's confirm appears rather than b's
  // second alert.
  close_tab(t, b);
  ASSERT_TRUE(shown_page_dialog(state));  // a is active now, with its own question
  EXPECT_EQ(shown_page_dialog(state)->tab, a);
  EXPECT_EQ(shown_page_dialog(state)->dialog.kind, platform::PageDialogKind::confirm);
  close_tab(t, a);
  EXPECT_FALSE(shown_page_dialog(state));
}

}  // namespace
}  // namespace lumra::app::tabs::test
