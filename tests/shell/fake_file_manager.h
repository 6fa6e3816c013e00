#pragma once
// A private session bus (dbus-daemon with no services to start) on which this process plays
// the desktop's file manager, recording what it is asked to show.
#include <sys/types.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace gleanary::shell {

class FakeFileManager {
 public:
  // Starts the bus in `folder`; address() is empty when that failed.
  explicit FakeFileManager(const std::filesystem::path& folder);
  ~FakeFileManager();
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // The item addresses of every ShowItems call so far.
  std::vector<std::string> shown() const;

 private:
  void serve(std::promise<void>& ready);
  void show_items(GVariant* parameters);

  pid_t daemon_ = -1;
  std::string address_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> shown_;
};

}  // namespace gleanary::shell
