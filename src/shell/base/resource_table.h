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

  // The resource under `id` when it exists and is a T.
  template <typename T>
  std::shared_ptr<T> get(ResourceId id) const {
    return std::dynamic_pointer_cast<T>(find(id));
  }

  // Drops the table's hold; false when nothing was held under `id`.
  bool close(ResourceId id);

  // The number of the first resource that is a T and satisfies `match`.
  template <typename T, typename Match>
  std::optional<ResourceId> find_id(Match match) const {
    for (const auto& [id, resource] : snapshot()) {
      auto typed = std::dynamic_pointer_cast<T>(resource);
      if (typed && match(*typed)) return id;
    }
    return std::nullopt;
  }

 private:
  std::shared_ptr<Resource> find(ResourceId id) const;
  // Matching runs outside the lock, so it may use the table itself.
  std::vector<std::pair<ResourceId, std::shared_ptr<Resource>>> snapshot() const;

  mutable std::mutex mutex_;
  ResourceId next_ = 1;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
};

}  // namespace gleanary::shell
