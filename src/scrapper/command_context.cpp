/*
 * Pauses a running command by sleeping in short slices and testing the abandon signal before each
 * one, even when the span is zero.
 */
#include "scrapper/command_context.h"

#include <algorithm>
#include <thread>

namespace gleanary::scrapper {

Status CommandContext::pause(std::chrono::nanoseconds span) const {
  using Clock = std::chrono::steady_clock;
  // Short slices so an abandoned command lets go of its worker promptly.
  constexpr std::chrono::milliseconds kSlice{20};
  // Clamping comes before the addition below, since a huge span added to the current time would
  // overflow.
  span = std::clamp<std::chrono::nanoseconds>(span, std::chrono::nanoseconds::zero(),
                                              kLongestPause);
  const auto deadline = Clock::now() + span;
  while (true) {
    if (is_abandoned()) return make_error(kAbandonedText);
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return {};
    std::this_thread::sleep_for(std::min<Clock::duration>(left, kSlice));
  }
}

}  // namespace gleanary::scrapper
