/*
 * Checks the native message box from inside the process: a GLib timeout finds the open dialog,
 * copies what it shows into a SeenBox and answers it, which lets the blocking call return. The
 * case without a display runs in a child process that reports through its exit code.
 */
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gtk/gtk_platform.hpp"

namespace lumra::platform::e2e {
namespace {

struct SeenBox {
  std::string title;
  std::string text;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  bool seen = false;
};

// Reads the open message box and presses its button, as a user would.
gboolean answer_box(gpointer data) {
  auto* seen = static_cast<SeenBox*>(data);
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    GtkWidget* box = GTK_WIDGET(w->data);
    gchar* text = nullptr;
    // g_object_get hands over a newly allocated string, hence the copy and the g_free.
    g_object_get(box, "text", &text, "message-type", &seen->type, nullptr);
    seen->text = text != nullptr ? text : "";
    g_free(text);
    seen->title = gtk_window_get_title(GTK_WINDOW(box));
    seen->seen = true;
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }
  // Frees only the list; the windows still belong to GTK.
  g_list_free(windows);
  // Polls again until a box has been answered.
  return seen->seen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(MessageBox, ShowsTheTextAndBlocksUntilItIsClosed) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: run under xvfb-run";
  SeenBox seen;
  // Must be installed before the next call, which does not return until the box is closed.
  g_timeout_add(20, answer_box, &seen);
  EXPECT_TRUE(gtk::show_message_box("LUMRA", "Браузер уже запущен", true));
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, "LUMRA");
  EXPECT_EQ(seen.text, "Браузер уже запущен");
  EXPECT_EQ(seen.type, GTK_MESSAGE_ERROR);
}

TEST(MessageBox, WithoutADisplayNothingIsShown) {
  // A fresh process: GTK initialises once per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::exit(gtk::show_message_box("LUMRA", "text", false) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumra::platform::e2e
