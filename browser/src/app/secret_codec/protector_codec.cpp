/*
 * Turns a settings secret into a protected blob and back through a platform SecretProtector. Both
 * directions take the same mutex, so calls on one codec reach the protector one at a time, and
 * both pass the same entropy, which has to match for a blob to open again. A failure is logged and
 * comes back as nullopt.
 */
#include "app/secret_codec/protector_codec.hpp"

#include "base/log.hpp"
#include "platform/secrets/user_secret_protector.hpp"
#include "platform/secrets/wrapping_key_file.hpp"

namespace lumra::app::secret_codec {
namespace {

// Bound into every blob, so a blob made for another purpose does not open here.
constexpr std::string_view kEntropy = "lumra-settings-secret";

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ProtectorCodec::protect(std::string_view plain) {
  std::lock_guard lock(mutex_);
  auto blob = protector_->protect(bytes_of(plain), bytes_of(kEntropy));
  if (!blob) {
    log_warn("секрет настроек не защищён: " + blob.error());
    return std::nullopt;
  }
  return std::move(*blob);
}

std::optional<std::string> ProtectorCodec::unprotect(std::span<const std::uint8_t> blob) {
  std::lock_guard lock(mutex_);
  auto plain = protector_->unprotect(blob, bytes_of(kEntropy));
  if (!plain) {
    log_warn("секрет настроек не открыт: " + plain.error());
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(plain->data()), plain->size());
}

// The result can be null, and install_user_secret_codec passes that on unchanged.
std::shared_ptr<settings::SecretCodec> user_secret_codec() {
  auto dir = platform::secrets::default_wrapping_key_dir();
  if (!dir) {
    log_warn("нет папки ключа секретов: " + dir.error());
    return nullptr;
  }
  return std::make_shared<ProtectorCodec>(std::make_unique<platform::secrets::UserSecretProtector>(
      platform::secrets::UserSecretOptions{.key_dir = *dir, .use_keyring = true}));
}

void install_user_secret_codec() { settings::install_secret_codec(user_secret_codec()); }

}  // namespace lumra::app::secret_codec
