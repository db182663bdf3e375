/*
 * Keeps at most one pending secret and compares it with the clipboard once its time is up. Each
 * call to take_back_due decides afresh, so a caller has to repeat it while it answers waiting.
 */
#include "platform/system/erasable_clipboard.hpp"

#include "base/crypto_secret.hpp"

namespace lumra::platform::system {

void ErasableClipboard::forget() {
  if (!pending_) return;
  base::secure_zero(pending_->secret.data(), pending_->secret.size());
  pending_.reset();
}

void ErasableClipboard::take_back_at(std::string secret, base::MonotonicTime due) {
  forget();
  pending_ = Pending{std::move(secret), due};
}

void ErasableClipboard::move_take_back(base::MonotonicTime due) {
  if (pending_) pending_->due = due;
}

ErasableClipboard::TakeBack ErasableClipboard::take_back_due(base::MonotonicTime now) {
  if (!pending_) return TakeBack::none;
  if (now < pending_->due) return TakeBack::waiting;
  std::optional<std::string> held = read_text();
  const bool still_there = held && *held == pending_->secret;
  // The text read back may be the secret too, so this copy is wiped as well.
  if (held) base::secure_zero(held->data(), held->size());
  forget();
  if (!still_there) return TakeBack::replaced;
  return clear() ? TakeBack::cleared : TakeBack::failed;
}

}  // namespace lumra::platform::system
