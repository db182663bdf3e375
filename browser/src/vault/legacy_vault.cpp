// Migration of the older single-file vault: one JSON envelope around the
// AES-GCM encrypted list of logins.
#include <cstdint>
#include <system_error>
#include <vector>

#include "base/crypto_aead.hpp"
#include "base/crypto_base64.hpp"
#include "base/json_record.hpp"
#include "vault/data_key.hpp"
#include "vault/entry_list.hpp"
#include "vault/key_file.hpp"
#include "vault/master_file.hpp"
#include "vault/master_key.hpp"
#include "vault/open_vault.hpp"
#include "vault/passwords_db.hpp"
#include "vault/utf8.hpp"
#include "vault/vault_file.hpp"
#include "vault/vault_paths.hpp"

namespace lumra::vault {

// The outer JSON of the older vault. The three strings are Base64, and the decrypted cipher is
// itself JSON, read as LegacyData. Only version 1 is accepted.
struct LegacyEnvelope {
  std::uint32_t version = 0;
  std::string salt;
  std::string nonce;
  std::string cipher;
  std::uint32_t m = 0;
  std::uint32_t t = 0;
  std::uint32_t p = 0;
};

// One login of the decrypted list, with its password in plain text. The id and the time are
// signed, and migration treats values of zero or below as not set.
struct LegacyCredential {
  std::int64_t id = 0;
  std::string origin;
  std::string title;
  std::string username;
  std::string password;
  std::int64_t updated = 0;
};

struct LegacyData {
  std::vector<LegacyCredential> entries;
};

// Ties the JSON names to the members for json::parse. The names belong to the file format, so
// renaming a member is harmless while changing a quoted name is not. The record is built on the
// first call and lives until the program ends, so the reference stays valid.
const json::Record<LegacyEnvelope>& json_record(json::Tag<LegacyEnvelope>) {
  static const json::Record<LegacyEnvelope> record{"LegacyEnvelope",
                                                   {
                                                       json::field("version", &LegacyEnvelope::version),
                                                       json::field("salt", &LegacyEnvelope::salt),
                                                       json::field("nonce", &LegacyEnvelope::nonce),
                                                       json::field("cipher", &LegacyEnvelope::cipher),
                                                       json::field("m", &LegacyEnvelope::m),
                                                       json::field("t", &LegacyEnvelope::t),
                                                       json::field("p", &LegacyEnvelope::p),
                                                   }};
  return record;
}

const json::Record<LegacyCredential>& json_record(json::Tag<LegacyCredential>) {
  static const json::Record<LegacyCredential> record{"LegacyCredential",
                                                     {
                                                         json::field("id", &LegacyCredential::id),
                                                         json::field("origin", &LegacyCredential::origin),
                                                         json::field("title", &LegacyCredential::title),
                                                         json::field("username", &LegacyCredential::username),
                                                         json::field("password", &LegacyCredential::password),
                                                         json::field("updated", &LegacyCredential::updated),
                                                     }};
  return record;
}

const json::Record<LegacyData>& json_record(json::Tag<LegacyData>) {
  static const json::Record<LegacyData> record{"LegacyData", {json::field("entries", &LegacyData::entries)}};
  return record;
}

namespace {

// The older vault holds one list of logins: a few MiB is far beyond any real one.
constexpr std::size_t kLegacyFileMaxBytes = std::size_t{4} << 20;

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Opens the older vault with the key derived from the master password, moves its logins into a new
// state under a fresh data key, and writes that state in the current form. Every error return
// comes before the rename, so a failed run leaves the older file under its own name.
std::expected<VaultState, std::string> migrate_legacy_vault(const std::filesystem::path& profile_dir,
                                                            std::string_view master_password) {
  const auto text = read_whole_file(legacy_vault_path(profile_dir), kLegacyFileMaxBytes);
  if (!text) return std::unexpected("не удалось прочитать старый сейф: " + text.error());
  if (!is_valid_utf8(*text)) return std::unexpected("не удалось прочитать старый сейф: файл не в UTF-8");
  const auto envelope = json::parse<LegacyEnvelope>(*text);
  if (!envelope) return std::unexpected("это не файл сейфа LUMRA");
  if (envelope->version != 1) return std::unexpected("старый сейф создан другой версией LUMRA");
  // The same limits as for the master file, checked before the derivation so that a damaged file
  // cannot demand huge memory or time. The value m goes where kMasterMemoryKib goes when saving,
  // so the range is 8 to 256 MiB.
  if (envelope->m < 8192 || envelope->m > 262144 || envelope->t < 1 || envelope->t > 10 || envelope->p < 1 ||
      envelope->p > 4) {
    return std::unexpected("неверные параметры хранилища");
  }
  const auto salt = base::base64_decode_strict(envelope->salt);
  // Each step decodes only if the one before succeeded, so the single test of the cipher below
  // covers all three values.
  const auto nonce = salt ? base::base64_decode_strict(envelope->nonce) : std::nullopt;
  const auto cipher = nonce ? base::base64_decode_strict(envelope->cipher) : std::nullopt;
  if (!cipher) return std::unexpected("повреждён старый сейф");

  auto derived = derive_master_key(bytes_of(master_password), *salt, envelope->m, envelope->t, envelope->p);
  if (!derived) return std::unexpected(derived.error());
  // A nonce of another length cannot come from the older program.
  if (nonce->size() != base::kGcmNonceSize) return std::unexpected("повреждён старый сейф");
  // Taking a fixed-size first part is defined only for a span at least that long, which the length
  // test above ensures.
  const std::span<const std::uint8_t> nonce_span(*nonce);
  auto plain = base::aes256_gcm_open(derived->span(), nonce_span.first<base::kGcmNonceSize>(), *cipher);
  // A wrong password derives another key and the tag does not match. A damaged cipher ends the
  // same way, so only a setup error can be told apart.
  if (!plain) {
    if (plain.error() == base::AeadError::setup) return std::unexpected("ошибка шифрования старого сейфа");
    return std::unexpected("Неверный основной пароль.");
  }
  // This view points into the decrypted buffer, which has to stay alive until parsing is done.
  const std::string_view plain_text(reinterpret_cast<const char*>(plain->data()), plain->size());
  if (!is_valid_utf8(plain_text)) return std::unexpected("старый сейф повреждён");
  auto data = json::parse<LegacyData>(plain_text);
  if (!data) return std::unexpected("старый сейф повреждён");

  // The key derived from the password only opens the old file. The logins move to a random data
  // key, which save_master_password then wraps with the password.
  auto key = new_data_key();
  if (!key) return std::unexpected(key.error());
  VaultState state{.entries = {}, .key = *key, .has_master = true};
  for (auto& credential : data->entries) {
    // A time of zero or below becomes 0, and upsert_entry then fills the creation time with the
    // current one; a time of 1000 is kept as the creation time.
    const auto stamp = credential.updated > 0 ? static_cast<std::uint64_t>(credential.updated) : 0;
    // An id of zero or below becomes 0, which asks upsert_entry for the next free number: after a
    // login with id 5 it gets 6. A repeated positive id replaces the login stored under it
    // earlier.
    VaultEntry entry{.id = credential.id > 0 ? static_cast<std::uint64_t>(credential.id) : 0,
                     .origin = std::move(credential.origin),
                     .title = std::move(credential.title),
                     .username = std::move(credential.username),
                     .password = std::move(credential.password),
                     .note = {},
                     .created = stamp,
                     .updated = stamp,
                     .last_used = 0};
    upsert_entry(state.entries, std::move(entry));
  }
  // The database first, the master file last: until the master file exists
  // the profile still opens by "vault.json", so a failure here only means
  // the migration runs again next time.
  if (auto written = write_vault_entries(profile_dir, state); !written) return std::unexpected(written.error());
  if (auto saved = save_master_password(profile_dir, state.key, master_password); !saved) {
    return std::unexpected(saved.error());
  }
  std::error_code ec;
  // A failed rename is ignored, because the new vault is complete by now. open_vault looks for the
  // master file first, so an old file left in place is not migrated again.
  std::filesystem::rename(legacy_vault_path(profile_dir), migrated_legacy_path(profile_dir), ec);
  return state;
}

// Picks the way to open by which file exists: the master file, then the protected key file, then
// the older vault. The first one found decides; an error there is returned and the next way is not
// tried. The order matters after a migration, when the older file may still lie beside the master
// file.
std::expected<VaultState, std::string> open_vault(const std::filesystem::path& profile_dir,
                                                  std::string_view master_password,
                                                  platform::secrets::SecretProtector& protector) {
  std::error_code ec;
  // Looks at the link itself and not at its target, so a dangling link counts as present and leads
  // to a read error instead of the next way.
  const auto present = [&](const std::filesystem::path& path) {
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
  };
  if (present(passwords_master_path(profile_dir))) {
    // An empty password gets a prompt at once, without the costly key derivation.
    if (master_password.empty()) return std::unexpected("Введи основной пароль.");
    auto key = unwrap_master_key(profile_dir, master_password);
    if (!key) return std::unexpected(key.error());
    auto entries = load_vault_entries(profile_dir, *key);
    if (!entries) return std::unexpected(entries.error());
    return VaultState{.entries = std::move(*entries), .key = *key, .has_master = true};
  }
  // No master password is needed here: the user's system protection gives the key, and a password
  // passed in is ignored.
  if (present(passwords_key_path(profile_dir))) {
    auto key = read_passwords_key(profile_dir, protector);
    if (!key) return std::unexpected(key.error());
    auto entries = load_vault_entries(profile_dir, *key);
    if (!entries) return std::unexpected(entries.error());
    return VaultState{.entries = std::move(*entries), .key = *key, .has_master = false};
  }
  if (present(legacy_vault_path(profile_dir))) {
    if (master_password.empty()) return std::unexpected("Старый сейф открывается основным паролем. Введи его.");
    return migrate_legacy_vault(profile_dir, master_password);
  }
  // Opening never creates a vault; a profile with none of the three files gets this error.
  return std::unexpected("Хранилище паролей ещё не создано.");
}

}  // namespace lumra::vault
