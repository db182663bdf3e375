#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "gtk_test_support.hpp"
#include "platform/gtk/system/gtk_system.hpp"
#include "platform/system/linux_processes.hpp"
#include "support/temp_dir.hpp"

namespace lumra::platform::system::gtk {
namespace {

using namespace std::chrono_literals;

// Tests the condition before the time, so a condition that already holds succeeds even with a
// limit of zero. On timeout it returns false and leaves the reaction to the caller.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A message bus of our own, with stand-ins for logind (LockedHint from
// `locked`) and the file manager (ShowItems recorded in `shown`). They run
// their own main context on a thread, so the code under test may make
// blocking calls.
class PrivateLogind {
 public:
  // An early return leaves serving_ false, which up() reports, so each test asserts up() before
  // relying on the bus. With with_logind false the daemon runs but no service is registered on it.
  explicit PrivateLogind(bool with_logind = true) {
    auto socket = dir_ / "bus";
    address_ = "unix:path=" + socket.native();
    testing::write_file(dir_ / "bus.conf",
                        "<busconfig><type>session</type><listen>" + address_ +
                            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                            "</policy></busconfig>");
    LinuxProcesses processes;
    auto daemon = processes.spawn(
        {.program = "dbus-daemon", .args = {"--nofork", "--config-file=" + (dir_ / "bus.conf").native()}});
    if (!daemon) return;
    daemon_ = std::move(*daemon);
    // The daemon starts on its own time; its socket file is the sign that clients can connect.
    if (!eventually([&] { return std::filesystem::exists(socket); })) return;
    if (!with_logind) {
      serving_ = true;
      return;
    }
    service_ = std::thread([this] { serve(); });
    // Returns only once both names are requested, so a test cannot call before the services are
    // there.
    eventually([&] { return serving_.load(); });
  }

  ~PrivateLogind() {
    if (context_) {
      // Hands the quit to the service thread, which is the one running this context. The thread is
      // joined before the daemon is ended, so its connection is closed while the bus still exists.
      g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      }, loop_);
    }
    if (service_.joinable()) service_.join();
    if (daemon_) end_process(*daemon_, 2s);
  }

  bool up() const { return serving_; }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  const std::string& address() const { return address_; }
  // Written by the test thread and read by the service thread, hence atomic.
  std::atomic<bool> locked{false};

 private:
  // Reads the flag anew for each request, so a test can flip it while the bus is running. The
  // returned value is handed over to GDBus, which releases it.
  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GError**, gpointer self) {
    if (std::string(name) != "LockedHint") return nullptr;
    return g_variant_new_boolean(static_cast<PrivateLogind*>(self)->locked.load());
  }

  static void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<PrivateLogind*>(data);
    if (std::string(method) == "ShowItems") {
      GVariantIter* items = nullptr;
      const gchar* startup = nullptr;
      // "as" yields a new iterator that has to be freed, while "&s" only points into the message
      // and must not be.
      g_variant_get(parameters, "(as&s)", &items, &startup);
      const gchar* item = nullptr;
      // This runs on the service thread while the test may be calling shown().
      std::lock_guard lock(self->mutex_);
      while (g_variant_iter_loop(items, "&s", &item)) self->shown_.push_back(item);
      g_variant_iter_free(items);
    }
    // A null value stands for an empty reply, which the caller still needs in order to stop
    // waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  bool own(GDBusConnection* bus, const char* name) {
    // A blocking call, because the main loop is not running yet at this point. The limit is 5000
    // ms.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 0u),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }

  void serve() {
    context_ = g_main_context_new();
    // GDBus delivers calls to the context that is the thread's default when an object is
    // registered, so this must come before the connection and both registrations.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    // The message bus flag makes the connection say Hello to the daemon, without which it could
    // not request names.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    // Opens a connection of its own rather than GIO's shared one, so service and client stay
    // separate as they would be between two processes.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address_.c_str(), flags, nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.login1.Session'>"
        "<property name='LockedHint' type='b' access='read'/></interface>"
        "<interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>",
        nullptr);
    // There is no setter because the only property is read-only.
    static const GDBusInterfaceVTable vtable{call_method, get_property, nullptr, {}};
    if (bus && node) {
      // The "auto" path is logind's alias for the session of whoever calls.
      g_dbus_connection_register_object(bus, "/org/freedesktop/login1/session/auto", node->interfaces[0], &vtable,
                                        this, nullptr, nullptr);
      g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[1], &vtable, this,
                                        nullptr, nullptr);
      // The names are requested after the objects are registered, so a client that finds a name
      // also finds the object behind it.
      if (own(bus, "org.freedesktop.login1") && own(bus, "org.freedesktop.FileManager1")) {
        serving_ = true;
        // Blocks until the destructor quits the loop. Calls that arrive just before it starts wait
        // in the context.
        g_main_loop_run(loop_);
      }
    }
    serving_ = true;  // never leave the constructor waiting
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
  }

  // Declared first and therefore destroyed last, so the folder with the socket and configuration
  // outlives everything that uses it.
  testing::TempDir dir_;
  std::string address_;
  std::unique_ptr<ChildProcess> daemon_;
  std::thread service_;
  std::atomic<bool> serving_{false};
  std::mutex mutex_;
  std::vector<std::string> shown_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

TEST(Logind, LockedHintOfOurSession) {
  PrivateLogind logind;
  ASSERT_TRUE(logind.up());
  EXPECT_EQ(logind_session_lock_at(logind.address()), SessionLock::unlocked);
  // The same address is asked twice, so an answer remembered from the first call would fail here.
  logind.locked = true;
  EXPECT_EQ(logind_session_lock_at(logind.address()), SessionLock::locked);
}

TEST(Logind, UnknownWhenNobodyAnswers) {
  // Covers a failed connection; the bus below accepts the connection but has nobody under logind's
  // name. Both must give unknown, never unlocked.
  EXPECT_EQ(logind_session_lock_at("unix:path=/nonexistent/lumra-bus"), SessionLock::unknown);
  // A bus without logind on it.
  PrivateLogind bus_only(false);
  ASSERT_TRUE(bus_only.up());
  EXPECT_EQ(logind_session_lock_at(bus_only.address()), SessionLock::unknown);
  // GIO takes the system bus address from this variable, which lets the variant without an address
  // argument be tested too.
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumra-bus", TRUE);
  EXPECT_EQ(logind_session_lock(), SessionLock::unknown);
}

TEST(DesktopCalls, FileManagerShowsTheItem) {
  PrivateLogind bus;
  ASSERT_TRUE(bus.up());
  // Set before the call, because GIO reads the address when it connects to the session bus.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  ASSERT_TRUE(file_manager_show_item("file:///tmp/a%20b.txt"));
  // The URI arrives as it was sent: %20 is neither decoded nor encoded a second time.
  EXPECT_EQ(bus.shown(), (std::vector<std::string>{"file:///tmp/a%20b.txt"}));
}

TEST(DesktopCalls, FailuresAreReportedNotPretended) {
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumra-bus", TRUE);
  EXPECT_FALSE(file_manager_show_item("file:///tmp"));
  // No application handles this made-up scheme, so the launch has to come back as an error.
  EXPECT_FALSE(launch_default_for_uri("lumra-no-such-scheme://x"));
}

}  // namespace
}  // namespace lumra::platform::system::gtk
