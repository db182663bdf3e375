#include "platform/gtk/system/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include "base/text.hpp"
#include "platform/system/nested_loop_guard.hpp"

namespace lumra::platform::system::gtk {

namespace {

::GtkClipboard* clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

// The text we offer lives until another owner takes the clipboard.
void give_text(::GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const auto* text = static_cast<const std::string*>(data);
  gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void drop_text(::GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

}  // namespace

std::optional<std::string> SelectionClipboard::read_text() {
  ::GtkClipboard* board = clipboard();
  if (!board) return std::nullopt;
  gchar* raw = nullptr;
  {
    // The selection's owner answers through the main loop.
    NestedLoopGuard nested;
    raw = gtk_clipboard_wait_for_text(board);
  }
  if (!raw) return std::nullopt;
  std::string text = base::to_valid_utf8(raw);
  g_free(raw);
  if (text.empty()) return std::nullopt;
  return std::string(base::utf8_prefix(text, kClipboardMaxChars));
}

bool SelectionClipboard::write_text(const std::string& text) {
  ::GtkClipboard* board = clipboard();
  if (text.empty() || !board) return false;
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  auto* copy = new std::string(text);
  gboolean taken = gtk_clipboard_set_with_data(board, targets, static_cast<guint>(count), give_text, drop_text, copy);
  gtk_target_table_free(targets, count);
  if (!taken) {
    delete copy;
    return false;
  }
  // A clipboard manager may keep the text after we exit.
  gtk_clipboard_set_can_store(board, nullptr, 0);
  return true;
}

bool SelectionClipboard::clear() {
  ::GtkClipboard* board = clipboard();
  if (!board) return false;
  // Held by this process (our text or the engine's copy): give it up, and
  // nobody holds the clipboard. Held by another program: take it over with
  // an empty text, which readers see as no text.
  if (gdk_selection_owner_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD)) {
    gtk_clipboard_clear(board);
  } else {
    gtk_clipboard_set_text(board, "", 0);
  }
  return true;
}

}  // namespace lumra::platform::system::gtk
