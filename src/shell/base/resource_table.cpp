/*
 * Hands out resource numbers and maps them to shared objects, with one mutex guarding both the
 * counter and the map.
 */
#include "shell/base/resource_table.h"

namespace gleanary::shell {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  const ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

ResourceId ResourceTable::reserve() {
  std::lock_guard lock(mutex_);
  return next_++;
}

void ResourceTable::hold(ResourceId id, std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  resources_.emplace(id, std::move(resource));
}

bool ResourceTable::close(ResourceId id) {
  // Declared before the guard, so it dies after the unlock; a destructor that calls back into the
  // table would otherwise deadlock.
  std::shared_ptr<Resource> dropped;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  auto it = resources_.find(id);
  if (it == resources_.end()) return false;
  dropped = std::move(it->second);
  resources_.erase(it);
  return true;
}

}  // namespace gleanary::shell
