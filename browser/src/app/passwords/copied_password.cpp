/*
 * Takes a copied password back out of the clipboard when its time is up. note_password_copied arms
 * the clipboard with the text and a deadline, and expire_copied_password later asks it what became
 * of them.
 */
#include "app/passwords/copied_password.hpp"

#include "app/app.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "base/log.hpp"
#include "platform/system/erasable_clipboard.hpp"

namespace lumra::app::passwords {
namespace {

using platform::system::ErasableClipboard;

// Null when there is no clipboard object or when it cannot take text back; the callers test for
// that.
ErasableClipboard* erasable(App& app) { return dynamic_cast<ErasableClipboard*>(app.system.clipboard.get()); }

}  // namespace

// The id must match the entry revealed now, as its text is what the clipboard will compare and
// remove. Otherwise the user is told to clear the clipboard by hand.
void note_password_copied(App& app, std::uint64_t id) {
  const auto& shown = app.passwords.revealed_password;
  ErasableClipboard* clipboard = erasable(app);
  if (!shown || shown->entry_id != id || !clipboard) {
    app.status = "Пароль скопирован, но сам из буфера обмена не исчезнет: очисти буфер, когда он станет не нужен.";
    return chrome::sync_chrome_ui(app);
  }
  clipboard->take_back_at(shown->text, app.now() + kCopiedPasswordHold);
}

// Meant to be called repeatedly: nothing armed or not yet due returns without a UI push. A
// replaced text is only logged, since the user has lost nothing.
void expire_copied_password(App& app, base::MonotonicTime now) {
  ErasableClipboard* clipboard = erasable(app);
  if (!clipboard) return;
  switch (clipboard->take_back_due(now)) {
    case ErasableClipboard::TakeBack::none:
    case ErasableClipboard::TakeBack::waiting:
      return;
    case ErasableClipboard::TakeBack::replaced:
      log_info("буфер обмена: скопированный пароль уже заменён, буфер оставлен как есть");
      return;
    case ErasableClipboard::TakeBack::failed:
      log_warn("буфер обмена: скопированный пароль не удалось убрать");
      app.status = "Не удалось убрать скопированный пароль из буфера обмена.";
      break;
    case ErasableClipboard::TakeBack::cleared:
      log_info("буфер обмена: скопированный пароль убран");
      app.status = "Скопированный пароль убран из буфера обмена.";
      break;
  }
  chrome::sync_chrome_ui(app);
}

void shorten_copied_password_hold(App& app, std::chrono::milliseconds after) {
  if (ErasableClipboard* clipboard = erasable(app)) clipboard->move_take_back(app.now() + after);
}

}  // namespace lumra::app::passwords
