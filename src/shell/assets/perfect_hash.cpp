/*
 * Searches for a key and displacement pairs that give each path a slot of its own in a table with
 * no gaps. build_perfect_hash draws keys one after another and try_key attempts a full layout for
 * each, giving up on a key as soon as one bucket cannot be placed. The bucket and slot formulas
 * must match those in EmbeddedAssetTable::find, or lookups would miss.
 */
#include "shell/assets/perfect_hash.h"

#include <algorithm>
#include <set>

#include "shell/assets/asset_hash.h"

namespace gleanary::shell {
namespace {

constexpr std::size_t kEntriesPerDisplacement = 5;
constexpr int kKeyAttempts = 1000;

// Advances the caller's state, so each attempt gets a different key.
std::uint64_t next_key(std::uint64_t& state) {
  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// One key: the largest buckets first, each with the first displacement pair that puts all
// its paths on free, distinct slots.
std::optional<PerfectHashLayout> try_key(const std::vector<std::string>& paths,
                                         std::uint64_t key) {
  const std::size_t n = paths.size();
  // Rounds up: 11 paths make 3 buckets, and a single path still gets one.
  const std::size_t bucket_count = (n + kEntriesPerDisplacement - 1) / kEntriesPerDisplacement;
  std::vector<PathHashes> hashes;
  hashes.reserve(n);
  for (const std::string& p : paths) hashes.push_back(hash_path(p, key));

  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  for (std::size_t i = 0; i < bucket_count; ++i) order[i] = i;
  // Large buckets need several free slots at once, so they go while the table is emptiest; single
  // paths can fill the gaps left over.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  PerfectHashLayout layout{key, std::vector<Displacement>(bucket_count), {}};
  std::vector<std::optional<std::size_t>> map(n);
  // Holds the generation that last claimed a slot, which spares clearing the vector for each pair.
  // Generation is raised before use, so the initial 0 never matches.
  std::vector<std::uint64_t> tried(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::pair<std::size_t, std::size_t>> placing;

  for (std::size_t b : order) {
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        placing.clear();
        ++generation;
        bool fits = true;
        for (std::size_t i : buckets[b]) {
          const std::size_t slot = displace(hashes[i].f1, hashes[i].f2, d1, d2) % n;
          // The slot is taken either by an earlier bucket or by another path of this one under the
          // same pair.
          if (map[slot] || tried[slot] == generation) {
            fits = false;
            break;
          }
          tried[slot] = generation;
          placing.emplace_back(slot, i);
        }
        if (!fits) continue;
        // Slots are claimed only once the whole bucket fits, so a failed pair leaves map
        // untouched. An empty bucket fits at once with (0, 0).
        layout.displacements[b] = Displacement{d1, d2};
        for (auto [slot, i] : placing) map[slot] = i;
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  // Each of the n paths sits on its own slot out of n, so every element holds a value here.
  // slots[s] is the index in paths of the entry for slot s.
  for (const auto& m : map) layout.slots.push_back(*m);
  return layout;
}

}  // namespace

std::optional<PerfectHashLayout> build_perfect_hash(const std::vector<std::string>& paths) {
  if (paths.empty()) return PerfectHashLayout{};
  // Equal paths hash alike under every key and could never be separated, so they are refused
  // before any search.
  if (std::set<std::string>(paths.begin(), paths.end()).size() != paths.size()) {
    return std::nullopt;
  }
  // The fixed start makes the result repeatable: the same paths in the same order give the same
  // layout.
  std::uint64_t state = 0x676c65616e617279ull;
  for (int attempt = 0; attempt < kKeyAttempts; ++attempt) {
    if (auto layout = try_key(paths, next_key(state))) return layout;
  }
  return std::nullopt;
}

}  // namespace gleanary::shell
