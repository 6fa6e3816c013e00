#pragma once
// Objects the page holds by number across calls (open files, line readers, images, menus,
// tray icons). Numbers are never reused within a process, so a stale number finds nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace gleanary::shell {

struct Resource {
  virtual ~Resource() = default;
};

using ResourceId = std::uint32_t;

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);
  // A number for an object the table holds only once the page is given it, through hold().
  ResourceId reserve();
  // Holds `resource` under the reserved `id`, unless something is held there already.
  void hold(ResourceId id, std::shared_ptr<Resource> resource);

  // The resource under `id` when it exists and is a T. A resource of another kind is never
  // taken hold of, so a close racing the look-up always lets go of it on the closing thread.
  template <typename T>
  std::shared_ptr<T> get(ResourceId id) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(id);
    return it == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }

  // Drops the table's hold; false when nothing was held under `id`.
  bool close(ResourceId id);

  // The number of the first resource that is a T and satisfies `match`.
  template <typename T, typename Match>
  std::optional<ResourceId> find_id(Match match) const {
    for (const auto& [id, typed] : snapshot<T>()) {
      if (match(*typed)) return id;
    }
    return std::nullopt;
  }

 private:
  // Matching runs outside the lock, so it may use the table itself.
  template <typename T>
  std::vector<std::pair<ResourceId, std::shared_ptr<T>>> snapshot() const {
    std::vector<std::pair<ResourceId, std::shared_ptr<T>>> typed;
    std::lock_guard lock(mutex_);
    for (const auto& [id, resource] : resources_) {
      if (auto t = std::dynamic_pointer_cast<T>(resource)) typed.emplace_back(id, std::move(t));
    }
    return typed;
  }

  mutable std::mutex mutex_;
  ResourceId next_ = 1;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
};

}  // namespace gleanary::shell
