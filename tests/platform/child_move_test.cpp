// A child that has been reaped keeps its status when it is moved: waiting on the moved-to
// object must not wait for the pid again (it may belong to another child by then).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

#include "platform/process.h"

namespace gleanary::platform {
namespace {

TEST(ChildMove, AReapedChildMovedByConstructionOrAssignmentKeepsItsStatus) {
  auto started = spawn("/bin/sh", {"-c", "exit 7"});
  ASSERT_TRUE(started.ok()) << started.error();
  Child child = std::move(*started);
  for (int i = 0; i < 500; ++i) {
    auto polled = child.try_wait();
    ASSERT_TRUE(polled.ok()) << polled.error();
    if (polled->has_value()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Child constructed(std::move(child));
  auto by_construction = constructed.wait();
  ASSERT_TRUE(by_construction.ok()) << by_construction.error();
  EXPECT_EQ(by_construction->code, 7);

  Child assigned;
  assigned = std::move(constructed);
  auto by_assignment = assigned.try_wait();
  ASSERT_TRUE(by_assignment.ok()) << by_assignment.error();
  ASSERT_TRUE(by_assignment->has_value());
  EXPECT_EQ((*by_assignment)->code, 7);
}

}  // namespace
}  // namespace gleanary::platform
