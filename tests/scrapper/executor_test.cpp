/*
 * Exercises the state that an executor shares between runs: cancel flags and browser sessions,
 * both keyed by run id, and the catalogue of commands. Registering a run hands back a shared flag,
 * cancel_session looks the id up and sets that flag, and unregistering removes the entry while
 * holders keep their reference. Sessions are stored, found and taken under the same kind of key.
 * Each test creates its own executor, so no entries carry over. Cancelling writes to stdout, so
 * tests that check or silence that output pair CaptureStdout with GetCapturedStdout.
 */
#include "scrapper/executor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "json/writer.h"

namespace gleanary::scrapper {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// The count of 24 is checked again in the test of get_available_commands, so adding or removing a
// command means changing both tests.
TEST(ScrapperExecutor, StartsWithEmptyMapsAndTheFullCatalogue) {
  auto executor = ScrapperExecutor::create();
  EXPECT_TRUE(executor->sessions->map.empty());
  EXPECT_TRUE(executor->cancel_flags->map.empty());
  EXPECT_EQ(executor->command_definitions.size(), 24u);
}

TEST(CancelSession, UnknownIdsAreNotFoundAndPrintNothing) {
  auto executor = ScrapperExecutor::create();
  // With one flag registered, the misses below come from comparing ids and not from an empty map.
  register_cancel_flag(*executor, "run-1");
  // Never registered, differing only in case, a prefix, and the empty text.
  for (const std::string id : {"abc", "RUN-1", "run-", "run-1 ", ""}) {
    // Googletest allows one stdout capture at a time, so each round has to close its own before
    // the next opens one.
    CaptureStdout();
    Status status = cancel_session(*executor, id);
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_FALSE(status.ok()) << id;
    EXPECT_EQ(status.error(), "Session not found: " + id);
  }
}

// Cancelling leaves the entry in place, so a second call succeeds too and prints its line again
// although the flag is already set. The flag of run-2 shows that the signal reaches one run alone.
TEST(CancelSession, SetsTheRunsFlagAndPrintsOneLineEachTime) {
  auto executor = ScrapperExecutor::create();
  CancelFlag flag = register_cancel_flag(*executor, "run-1");
  CancelFlag other = register_cancel_flag(*executor, "run-2");
  ASSERT_FALSE(flag->load());

  CaptureStdout();
  EXPECT_TRUE(cancel_session(*executor, "run-1").ok());
  EXPECT_TRUE(cancel_session(*executor, "run-1").ok());
  EXPECT_EQ(GetCapturedStdout(),
            "🛑 Cancellation signal sent for session: run-1\n"
            "🛑 Cancellation signal sent for session: run-1\n");
  EXPECT_TRUE(flag->load());
  EXPECT_FALSE(other->load());
}

// The empty id was refused above because nothing was registered under it; once registered, it is
// found like any other.
TEST(CancelSession, EmptyIdIsAnOrdinaryKey) {
  auto executor = ScrapperExecutor::create();
  CancelFlag flag = register_cancel_flag(*executor, "");
  CaptureStdout();
  EXPECT_TRUE(cancel_session(*executor, "").ok());
  EXPECT_EQ(GetCapturedStdout(), "🛑 Cancellation signal sent for session: \n");
  EXPECT_TRUE(flag->load());
}

TEST(CancelSession, FindsNothingOnceTheRunHasUnregistered) {
  auto executor = ScrapperExecutor::create();
  CancelFlag flag = register_cancel_flag(*executor, "run-1");
  unregister_cancel_flag(*executor, "run-1");
  Status status = cancel_session(*executor, "run-1");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Session not found: run-1");
  EXPECT_FALSE(flag->load());  // the walk's own reference is untouched
}

TEST(CancelSession, ANewRunUnderTheSameIdGetsAFreshFlag) {
  auto executor = ScrapperExecutor::create();
  CancelFlag first = register_cancel_flag(*executor, "run-1");
  CaptureStdout();
  ASSERT_TRUE(cancel_session(*executor, "run-1").ok());
  // Ends the capture and drops the text, which this test does not compare.
  GetCapturedStdout();

  CancelFlag second = register_cancel_flag(*executor, "run-1");
  // Registering again replaces the entry, so the map still holds one. If the old flag were reused,
  // the new run would start out cancelled.
  EXPECT_NE(first, second);
  EXPECT_FALSE(second->load());
  EXPECT_EQ(executor->cancel_flags->map.size(), 1u);
}

// The handle type is opaque here; an aliasing pointer stands for one without dereferencing it.
SessionHandle fake_handle(const std::shared_ptr<int>& owner) {
  // The handle shares the reference count of owner while get() returns the cast address. Releasing
  // the last reference frees the int and never runs a BrowserSession destructor.
  return SessionHandle(owner, reinterpret_cast<BrowserSession*>(owner.get()));
}

TEST(SessionMap, TakeRemovesTheHandleSoOnlyOneCallerEndsTheSession) {
  auto executor = ScrapperExecutor::create();
  auto owner = std::make_shared<int>(0);
  store_session(*executor, "run-1", fake_handle(owner));
  EXPECT_EQ(find_session(*executor, "run-1").get(), fake_handle(owner).get());
  EXPECT_EQ(find_session(*executor, "Run-1"), nullptr);

  // The taken handle is a temporary that dies with this statement, which lets the count below fall
  // back to the one reference held by owner.
  EXPECT_NE(take_session(*executor, "run-1"), nullptr);
  EXPECT_EQ(take_session(*executor, "run-1"), nullptr);
  EXPECT_EQ(find_session(*executor, "run-1"), nullptr);
  EXPECT_EQ(owner.use_count(), 1);  // the map let go of its reference
}

TEST(GetAvailableCommands, AnswersOneMemberPerCommandKeyedByItsName) {
  auto executor = ScrapperExecutor::create();
  json::Value answer = get_available_commands(*executor);
  ASSERT_TRUE(answer.is_object());
  ASSERT_EQ(answer.size(), 24u);
  std::set<std::string> keys;
  for (const auto& [key, entry] : answer.items()) {
    keys.insert(key);
    // The name inside the entry repeats the key, so a reader can use either.
    EXPECT_EQ(entry.at("name"), key);
  }
  EXPECT_EQ(keys.size(), 24u);

  // A command without parameters carries an empty array, not null and not a missing member.
  EXPECT_EQ(json::write(answer.at("go_back").at("parameters")), "[]");
  const json::Value& direction = answer.at("scroll").at("parameters").at(0);
  // Comparing written text also pins the order of the members.
  EXPECT_EQ(json::write(direction),
            R"j({"name":"direction","param_type":"String","required":true,)j"
            R"j("description":"Direction to scroll: 'up', 'down', 'left', 'right'",)j"
            R"j("default_value":"down"})j");
}

}  // namespace
}  // namespace gleanary::scrapper
