/*
 * Writes the vault's data key to disk as a blob made by the secret protector, and reads it back.
 * Writing puts the magic and the blob's length in front; reading checks both before the protector
 * sees the blob. The two directions must agree on the header and the entropy bytes, or existing
 * files stop opening.
 */
#include "vault/key_file.hpp"

#include <cstring>
#include <string_view>

#include "platform/secrets/wrapping_key_file.hpp"
#include "vault/vault_file.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::vault {
namespace {

// Eight bytes, which puts the length at offset 8 and the blob at 12; the reader has these offsets
// as plain numbers.
constexpr std::string_view kMagic = "LUMRAPW1";
// Binds the blob to its use, so a secret protected for another purpose of
// this user never passes for a vault key.
constexpr std::string_view kEntropy = "LUMRA-passwords-k1";
// Catches a changed length only; another text of 18 bytes would compile and still fail to open
// existing blobs.
static_assert(kEntropy.size() == 18);

std::span<const std::uint8_t> entropy() {
  return {reinterpret_cast<const std::uint8_t*>(kEntropy.data()), kEntropy.size()};
}

}  // namespace

std::expected<void, std::string> protect_passwords_key(const std::filesystem::path& profile_dir,
                                                       const base::SecretKey32& key,
                                                       platform::secrets::SecretProtector& protector) {
  auto blob = protector.protect(key.span(), entropy());
  if (!blob) return std::unexpected("системная защита ключа: " + blob.error());
  base::Bytes file(kMagic.begin(), kMagic.end());
  const auto n = static_cast<std::uint32_t>(blob->size());
  // Low byte first: a length of 300 is written as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(n >> shift));
  file.insert(file.end(), blob->begin(), blob->end());
  return write_vault_file(passwords_key_path(profile_dir), file);
}

std::expected<base::SecretKey32, std::string> read_passwords_key(const std::filesystem::path& profile_dir,
                                                                 platform::secrets::SecretProtector& protector) {
  const auto file = read_whole_file(passwords_key_path(profile_dir));
  if (!file) return std::unexpected("не удалось открыть ключ паролей: " + file.error());
  const std::string& bytes = *file;
  // The size test comes first, so the length bytes at 8 to 11 can be read without a further check.
  if (bytes.size() < 12 || bytes.compare(0, kMagic.size(), kMagic) != 0) {
    return std::unexpected("файл ключа паролей повреждён");
  }
  std::uint32_t n = 0;
  // Goes from the high byte down: 2C 01 00 00 gives 0, 0, 1, then 256 + 44 = 300.
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<std::uint8_t>(bytes[8 + static_cast<std::size_t>(i)]);
  // The subtraction cannot wrap after the size test above. Bytes beyond the blob are ignored.
  if (bytes.size() - 12 < n) return std::unexpected("файл ключа паролей повреждён");

  const std::span<const std::uint8_t> blob(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 12, n);
  auto opened = protector.unprotect(blob, entropy());
  if (!opened) {
    // A lost per-user key is said as such: nobody should take it for a damaged file.
    if (opened.error() == platform::secrets::kMissingKeyText) {
      return std::unexpected("система не смогла расшифровать ключ паролей: " + opened.error());
    }
    return std::unexpected("система не смогла расшифровать ключ паролей");
  }
  if (opened->size() != base::SecretKey32::kSize) return std::unexpected("ключ паролей повреждён");
  return base::SecretKey32(opened->span().first<base::SecretKey32::kSize>());
}

}  // namespace lumra::vault
