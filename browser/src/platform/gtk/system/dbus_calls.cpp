// The D-Bus questions of the system services: logind's lock hint and the
// file manager's ShowItems.
#include <gio/gio.h>

#include "platform/gtk/system/gtk_system.hpp"

namespace lumra::platform::system::gtk {

namespace {

// Names logind on the system bus; locked_hint uses it as the destination of its call.
constexpr const char* kLogind = "org.freedesktop.login1";
// logind resolves "auto" to the caller's own session.
constexpr const char* kOwnSession = "/org/freedesktop/login1/session/auto";

// Asks logind for one property and turns every failure into SessionLock::unknown, so callers see
// one of three answers and no error text. The connection stays the caller's: nothing here unrefs
// or closes it.
SessionLock locked_hint(GDBusConnection* bus, std::chrono::milliseconds limit) {
  GError* error = nullptr;
  // The call blocks this thread for at most `limit`. NO_AUTO_START means that a system without a
  // running logind gives an error instead of having the bus start one. A reply of another shape
  // than (v) also arrives here as null with `error` set.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kLogind, kOwnSession, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(limit.count()), nullptr, &error);
  if (!reply) {
    g_clear_error(&error);
    return SessionLock::unknown;
  }
  // Properties.Get wraps its answer in a variant; unpacking gives `value` a reference of its own,
  // so both it and the reply need an unref.
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  SessionLock result = SessionLock::unknown;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    result = g_variant_get_boolean(value) ? SessionLock::locked : SessionLock::unlocked;
  }
  g_variant_unref(value);
  g_variant_unref(reply);
  return result;
}

// Takes over the error: the message is copied before the error that owns it is freed. Null is
// allowed and gives the fixed text.
std::string take_message(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

SessionLock logind_session_lock(std::chrono::milliseconds limit) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return SessionLock::unknown;
  }
  SessionLock result = locked_hint(bus, limit);
  // g_bus_get_sync hands out the connection shared by the whole process, so only the reference is
  // dropped; closing it would cut off its other users.
  g_object_unref(bus);
  return result;
}

SessionLock logind_session_lock_at(const std::string& bus_address, std::chrono::milliseconds limit) {
  GError* error = nullptr;
  // A message bus, unlike a peer-to-peer connection, expects the Hello handshake first; the second
  // flag has GIO do it.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus =
      g_dbus_connection_new_for_address_sync(bus_address.c_str(), flags, nullptr, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return SessionLock::unknown;
  }
  SessionLock result = locked_hint(bus, limit);
  // This connection is private to the call, so it is closed here.
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return result;
}

Status file_manager_show_item(const std::string& file_uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return std::unexpected(PlatformError::failure(take_message(error)));
  // The builder lives on the stack and needs no clear, since g_variant_new consumes it for the
  // "as" part of "(ass)".
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", file_uri.c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) return std::unexpected(PlatformError::failure(take_message(error)));
  g_variant_unref(reply);
  return {};
}

}  // namespace lumra::platform::system::gtk
