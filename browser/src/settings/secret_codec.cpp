#include "settings/secret_codec.hpp"

#include <mutex>
#include <utility>

#include "base/crypto_base64.hpp"

namespace lumra::settings {

namespace {

struct CodecSlot {
  std::mutex mutex;
  std::shared_ptr<SecretCodec> codec;
  // The last key protected here and its stored text, so saving an unchanged
  // key writes the same bytes instead of a fresh protection each time.
  std::string last_plain;
  std::string last_stored;
};

CodecSlot& slot() {
  static CodecSlot s;
  return s;
}

std::optional<std::string> protect_text(const std::string& plain) {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.last_stored.empty() && s.last_plain == plain) return s.last_stored;
  if (!s.codec) return std::nullopt;
  auto blob = s.codec->protect(plain);
  if (!blob) return std::nullopt;
  std::string stored = std::string(kProtectedPrefix) + base::base64_encode(*blob);
  s.last_plain = plain;
  s.last_stored = stored;
  return stored;
}

std::optional<std::string> unprotect_text(std::string_view stored) {
  auto blob = base::base64_decode_strict(stored.substr(kProtectedPrefix.size()));
  if (!blob) return std::nullopt;
  auto codec = installed_secret_codec();
  if (!codec) return std::nullopt;
  return codec->unprotect(*blob);
}

}  // namespace

void install_secret_codec(std::shared_ptr<SecretCodec> codec) {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  s.codec = std::move(codec);
  s.last_plain.clear();
  s.last_stored.clear();
}

std::shared_ptr<SecretCodec> installed_secret_codec() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  return s.codec;
}

std::string ai_key_for_file(const Settings& settings) {
  const StoredSecret& at_rest = settings.ai_key_at_rest;
  // Unchanged since it was read, including a key that could not be opened:
  // write back exactly what the file held.
  if (!at_rest.stored.empty() && at_rest.plain == settings.ai_key) return at_rest.stored;
  if (settings.ai_key.empty()) return {};
  // Never in clear: without protection the key is left out of the file.
  return protect_text(settings.ai_key).value_or(std::string());
}

void ai_key_from_file(Settings& settings, std::string stored) {
  if (!stored.starts_with(kProtectedPrefix)) {
    settings.ai_key = std::move(stored);
    settings.ai_key_at_rest = {};
    return;
  }
  std::string plain = unprotect_text(stored).value_or(std::string());
  settings.ai_key = plain;
  settings.ai_key_at_rest = StoredSecret{std::move(stored), std::move(plain)};
}

}  // namespace lumra::settings
