/*
 * Keeps one random wrapping key in the desktop keyring, stored as base64 text under a fixed schema
 * and purpose. Both key functions go through lookup(), which first probes the session bus on a
 * private connection and only then lets libsecret talk to the service. The calls are synchronous
 * and block the calling thread; the timeout set here covers the probe's method calls, not
 * libsecret's.
 */
#include "platform/secrets/keyring_store.hpp"

// The keyring is reached over D-Bus through GIO: the one use outside the GTK backend.
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "base/crypto_base64.hpp"
#include "base/crypto_random.hpp"

namespace lumra::platform::secrets {
namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
constexpr int kProbeTimeoutMs = 1000;

// Storing and looking up must use the same schema and purpose, or a stored key would not be found
// again. The entry with a null name ends the attribute list.
const SecretSchema* wrapping_key_schema() {
  static const SecretSchema schema = {
      "org.lumra.WrappingKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kPurpose = "lumra-user-wrapping-key-v1";

// The configured session bus, or empty. Without an address in the
// environment GLib would fall back to X11 autolaunch of a new bus, which we
// never want for a probe.
std::string session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An empty variable counts as unset. With XDG_RUNTIME_DIR=/run/user/1000 the fallback is
  // "unix:path=/run/user/1000/bus", and only if a socket really exists there.
  if (address != nullptr && address[0] != '\0') return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return {};
  struct stat st {};
  const std::string socket = std::string(runtime) + "/bus";
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + socket;
}

// Frees the GLib error on every return path. GLib wants the pointer null when a call starts, so a
// guard may serve a second call only if the first left no error.
struct ErrorGuard {
  GError* error = nullptr;
  ~ErrorGuard() {
    if (error != nullptr) g_error_free(error);
  }
  std::string text() const { return error != nullptr && error->message != nullptr ? error->message : "неизвестная ошибка"; }
};

// Asks the bus daemon a yes-or-no question about a name. An error or a timeout reads as no, so a
// caller can't tell "absent" from "did not answer".
bool bus_call_bool(GDBusConnection* bus, const char* method, const char* name) {
  ErrorGuard err;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs,
                                                nullptr, &err.error);
  if (reply == nullptr) return false;
  gboolean value = FALSE;
  g_variant_get(reply, "(b)", &value);
  g_variant_unref(reply);
  return value != FALSE;
}

bool secrets_activatable(GDBusConnection* bus) {
  ErrorGuard err;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs,
                                                nullptr, &err.error);
  if (reply == nullptr) return false;
  GVariantIter* names = nullptr;
  g_variant_get(reply, "(as)", &names);
  bool found = false;
  const gchar* name = nullptr;
  // "&s" lends strings that live inside the reply, so the reply may be released only after the
  // loop has finished with them.
  while (g_variant_iter_loop(names, "&s", &name)) {
    if (std::string_view(name) == kSecretsBusName) found = true;
  }
  g_variant_iter_free(names);
  g_variant_unref(reply);
  return found;
}

std::expected<base::SecretKey32, std::string> decode_key(const gchar* text) {
  auto decoded = base::base64_decode_strict(text);
  // Text that decodes to the wrong length is still wiped, as it may be part of a key. The size
  // check also makes the fixed-size span below valid.
  if (!decoded || decoded->size() != base::SecretKey32::kSize) {
    if (decoded) base::secure_zero(*decoded);
    return std::unexpected("ключ в связке ключей повреждён");
  }
  base::SecretKey32 key(std::span<const std::uint8_t, base::SecretKey32::kSize>(decoded->data(), base::SecretKey32::kSize));
  base::secure_zero(*decoded);
  return key;
}

// Finds the stored key, and with create set makes and stores one if there is none. An entry that
// exists but does not decode is an error in both modes: it is not replaced, since blobs sealed
// under the old key could not be opened with a new one.
std::expected<base::SecretKey32, std::string> lookup(bool create) {
  // Creating a key needs a keyring that already runs: starting one could
  // block on an unlock prompt. Reading a key the keyring holds may start it.
  if (!keyring_reachable(!create)) return std::unexpected("связка ключей недоступна");
  ErrorGuard err;
  gchar* stored = secret_password_lookup_sync(wrapping_key_schema(), nullptr, &err.error, "purpose", kPurpose, nullptr);
  // Null without an error means that no entry exists; null with an error means that the lookup
  // failed. Testing the error first matters: treating a failure as "no entry" would store a new
  // key over an existing one and leave its blobs unopenable.
  if (err.error != nullptr) return std::unexpected("связка ключей: " + err.text());
  if (stored != nullptr) {
    auto key = decode_key(stored);
    secret_password_free(stored);
    return key;
  }
  if (!create) return std::unexpected("в связке ключей нет ключа LUMRA");

  base::SecretKey32 key;
  if (auto drawn = base::fill_random(key.span()); !drawn) return std::unexpected(drawn.error());
  std::string text = base::base64_encode(key.span());
  const gboolean saved = secret_password_store_sync(wrapping_key_schema(), SECRET_COLLECTION_DEFAULT,
                                                    "LUMRA: ключ защиты паролей", text.c_str(), nullptr,
                                                    &err.error, "purpose", kPurpose, nullptr);
  // The encoded copy is as secret as the key, so it is wiped before the result is looked at, on
  // failure too.
  base::secure_zero(text.data(), text.size());
  if (!saved) return std::unexpected("связка ключей: " + err.text());
  return key;
}

}  // namespace

bool keyring_reachable(bool allow_activation) {
  const std::string address = session_bus_address();
  if (address.empty()) return false;
  // A private connection for the probe: the shared one would end the
  // process if the bus went away later.
  ErrorGuard err;
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &err.error);
  if (bus == nullptr) return false;
  // The list of activatable names is asked for only when the service has no owner and activation
  // is allowed. Neither question starts the service, so true may also mean just that the bus is
  // able to start it.
  const bool reachable =
      bus_call_bool(bus, "NameHasOwner", kSecretsBusName) || (allow_activation && secrets_activatable(bus));
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return reachable;
}

std::expected<base::SecretKey32, std::string> keyring_load_or_create_key() { return lookup(true); }

std::expected<base::SecretKey32, std::string> keyring_load_key() { return lookup(false); }

void keyring_release() { secret_service_disconnect(); }

}  // namespace lumra::platform::secrets
