#pragma once
// Places a set of paths into a perfect-hash table: a key and one displacement pair for every
// five paths, such that each path's computed slot is its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/assets/asset_table.h"

namespace gleanary::shell {

struct PerfectHashLayout {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> slots;  // slot -> index into the paths given
};

// Tries a fixed sequence of keys, so the same paths always give the same layout. Empty only
// when no key places every bucket (or the paths hold a duplicate).
std::optional<PerfectHashLayout> build_perfect_hash(const std::vector<std::string>& paths);

}  // namespace gleanary::shell
