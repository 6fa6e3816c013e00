/*
 * Starts a private dbus-daemon and answers the file manager's ShowItems call on it from a thread
 * of this process. The constructor writes the bus configuration, waits for the printed address,
 * then starts serve() and blocks until that thread has finished its set-up. From then on
 * show_items() appends URIs on the serving thread while shown() copies them for the caller, both
 * under mutex_. The destructor stops the loop and joins the thread before it frees the loop and
 * ends the daemon.
 */
#include "fake_file_manager.h"

#include <gio/gio.h>

#include <chrono>
#include <fstream>
#include <future>

#include "support/child_process.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

}  // namespace

FakeFileManager::FakeFileManager(const fs::path& folder) {
  // No service directories: nothing is ever started on this bus.
  const fs::path config = folder / "bus.conf";
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << folder.string()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>";
  const fs::path printed = folder / "bus.address";
  daemon_ = testing::spawn_process({{"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                     "--print-address"},
                                    {}, -1, false, printed.string(), ""});
  if (daemon_ <= 0) return;
  // Up to 100 tries 50 ms apart give the daemon about 5 seconds to print its address; until then
  // address_ stays empty.
  for (int i = 0; i < 100 && address_.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(printed);
    std::getline(in, address_);
  }
  if (address_.empty()) return;
  loop_ = g_main_loop_new(g_main_context_new(), FALSE);
  std::promise<void> ready;
  // ready is a local captured by reference, so the constructor has to wait below until serve() has
  // set it.
  thread_ = std::thread([this, &ready] { serve(ready); });
  ready.get_future().wait();
}

FakeFileManager::~FakeFileManager() {
  if (thread_.joinable()) {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  if (loop_ != nullptr) {
    // Drops the reference from g_main_context_new(); the context is reached through the loop, so
    // this comes before the loop's own unref.
    g_main_context_unref(g_main_loop_get_context(loop_));
    g_main_loop_unref(loop_);
  }
  if (daemon_ > 0) testing::end_process(daemon_, false);
}

std::vector<std::string> FakeFileManager::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void FakeFileManager::show_items(GVariant* parameters) {
  GVariantIter* uris = nullptr;
  const gchar* startup = nullptr;
  // The iterator is newly allocated and freed below, while the &s strings point into parameters
  // and are copied into shown_.
  g_variant_get(parameters, "(as&s)", &uris, &startup);
  const gchar* uri = nullptr;
  std::lock_guard lock(mutex_);
  while (g_variant_iter_next(uris, "&s", &uri)) shown_.emplace_back(uri);
  g_variant_iter_free(uris);
}

// Runs on its own thread: calls are served from this thread's main context.
void FakeFileManager::serve(std::promise<void>& ready) {
  GMainContext* context = g_main_loop_get_context(loop_);
  // GDBus delivers an object's calls to the context that is thread-default at registration, so
  // this has to come first.
  g_main_context_push_thread_default(context);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        static_cast<FakeFileManager*>(data)->show_items(parameters);
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr, nullptr, {}};
  guint object = 0;
  if (bus != nullptr) {
    object = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                               node->interfaces[0], &vtable, this, nullptr,
                                               nullptr);
    // The name is requested after the object is registered, so a caller that finds the name also
    // finds the object.
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
  }
  // Set even when the connection failed, or the constructor would wait forever.
  ready.set_value();
  g_main_loop_run(loop_);
  if (bus != nullptr) {
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_dbus_node_info_unref(node);
  g_main_context_pop_thread_default(context);
}

}  // namespace gleanary::shell
