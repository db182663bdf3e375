/*
 * Drives the real GTK clipboard and file choosers, so it needs a display and is skipped without
 * one. Reading the clipboard and showing a dialog both spin a nested main loop, and the tests
 * count hold and release calls to see that events are held back meanwhile. Since a dialog call
 * blocks until it is answered, a timer is set up beforehand; it fires inside the dialog's own loop
 * and responds in the user's place.
 */
#include <gtest/gtest.h>

#include "gtk_test_support.hpp"
#include "platform/gtk/system/gtk_clipboard.hpp"
#include "platform/gtk/system/native_file_dialogs.hpp"
#include "platform/system/nested_loop_guard.hpp"
#include "support/temp_dir.hpp"

namespace lumra::platform::system::gtk {
namespace {

using namespace std::chrono_literals;

class NeedsDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::gtk_ready()) GTEST_SKIP() << "no display";
  }
  // The counting hooks capture the fixture, so they must be gone before it is destroyed.
  void TearDown() override { set_nested_loop_hooks({}); }

  int holds = 0, releases = 0;
  void count_nested_loops() {
    set_nested_loop_hooks({[this] { ++holds; }, [this] { ++releases; }});
  }
};

TEST_F(NeedsDisplay, ClipboardTextRoundTripsInsideAHeldLoop) {
  SelectionClipboard clipboard;
  count_nested_loops();
  const std::string text = "Привет, \"мир\"\nвторая строка";
  ASSERT_TRUE(clipboard.write_text(text));
  EXPECT_EQ(clipboard.read_text(), text);
  // The write took no hold; the single one comes from the read, which has to wait for the
  // clipboard's owner to answer.
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(releases, 1);
  EXPECT_FALSE(clipboard.write_text(""));
  EXPECT_EQ(clipboard.read_text(), text);  // the empty text left it alone
}

// A secret taken back leaves the real clipboard empty when it was still
// there, and leaves what was copied since alone; clearing works whoever
// holds the clipboard.
TEST_F(NeedsDisplay, ClipboardTakesBackASecretOnlyWhileItHoldsIt) {
  SelectionClipboard clipboard;
  // Times are passed in, so 30 seconds go by here without any waiting.
  const auto now = base::monotonic_now();
  ASSERT_TRUE(clipboard.write_text("secret-1"));
  clipboard.take_back_at("secret-1", now + 30s);
  // One second early nothing happens. At exactly 30 s the deadline counts as reached.
  EXPECT_EQ(clipboard.take_back_due(now + 29s), ErasableClipboard::TakeBack::waiting);
  EXPECT_EQ(clipboard.read_text(), "secret-1");
  EXPECT_EQ(clipboard.take_back_due(now + 30s), ErasableClipboard::TakeBack::cleared);
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
  // Clearing used up the request, so nothing is left to take back later.
  EXPECT_EQ(clipboard.take_back_due(now + 60s), ErasableClipboard::TakeBack::none);

  ASSERT_TRUE(clipboard.write_text("secret-2"));
  clipboard.take_back_at("secret-2", now + 30s);
  ASSERT_TRUE(clipboard.write_text("copied since"));
  // Brings the deadline of the pending request forward from now + 30s to now, so the next call
  // finds it due.
  clipboard.move_take_back(now);
  // The clipboard holds other text by now, so the request ends without touching it.
  EXPECT_EQ(clipboard.take_back_due(now), ErasableClipboard::TakeBack::replaced);
  EXPECT_EQ(clipboard.read_text(), "copied since");
  EXPECT_TRUE(clipboard.clear());
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
}

// A chooser answered before it has shown and loaded its folder checks the
// name against no folder and never responds, as a person could not click
// that early.
bool ready(GtkWidget* chooser, bool needs_folder) {
  if (!gtk_widget_get_mapped(chooser)) return false;
  // A cancelled dialog returns no file, so those tests need not wait for the folder.
  if (!needs_folder) return true;
  // Returns a newly allocated string, or null while no folder is set.
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  g_free(folder);
  return folder != nullptr;
}

// Answers the file chooser that the dialog under test shows, from inside
// the dialog's own nested loop.
void answer_chooser_later(std::function<void(GtkFileChooserDialog*)> answer, bool needs_folder = false) {
  struct Pending {
    std::function<void(GtkFileChooserDialog*)> answer;
    bool needs_folder;
  };
  // Lives on the heap because this function returns long before the timer fires. The callback
  // frees it after giving the answer.
  auto* pending = new Pending{std::move(answer), needs_folder};
  // Tries every 5 ms on the default main context, the one the dialog's loop runs. It must be set
  // before the dialog is opened, because that call does not return until it is answered.
  g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Pending*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkFileChooserDialog* found = nullptr;
        for (GList* item = windows; item; item = item->next) {
          if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && ready(GTK_WIDGET(item->data), self->needs_folder)) {
            found = GTK_FILE_CHOOSER_DIALOG(item->data);
          }
        }
        // The list belongs to the caller but the windows in it do not, so only the list is freed.
        g_list_free(windows);
        // The chooser is not up or not ready yet, so the timer stays and tries again.
        if (!found) return G_SOURCE_CONTINUE;
        self->answer(found);
        delete self;
        return G_SOURCE_REMOVE;
      },
      pending);
}

TEST_F(NeedsDisplay, SaveDialogReturnsTheChosenFile) {
  testing::TempDir dir;
  NativeFileDialogs dialogs;
  count_nested_loops();
  answer_chooser_later([](GtkFileChooserDialog* chooser) {
    // Checks that the suggested name reached the chooser before it is accepted.
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));  // ours to free
    EXPECT_EQ(std::string(name != nullptr ? name : ""), "backup 1.json");
    g_free(name);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  }, true);
  auto chosen = dialogs.save_file({.title = "Сохранить копию",
                                   .filters = {{"JSON", {"*.json"}}},
                                   .default_name = "backup 1.json",
                                   .folder = dir.path()});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->filename(), "backup 1.json");
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(releases, 1);
}

TEST_F(NeedsDisplay, CancelledDialogGivesNothing) {
  NativeFileDialogs dialogs;
  answer_chooser_later(
      [](GtkFileChooserDialog* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(dialogs.open_file({.title = "Открыть", .filters = {}, .folder = std::nullopt}), std::nullopt);
  // The first timer removed itself after answering, so the second dialog needs its own.
  // DELETE_EVENT is what GTK sends when the window is closed without a button.
  answer_chooser_later(
      [](GtkFileChooserDialog* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_DELETE_EVENT); });
  EXPECT_EQ(dialogs.choose_folder({.title = "Папка", .folder = std::nullopt}), std::nullopt);
}

}  // namespace
}  // namespace lumra::platform::system::gtk
