// Closing and ending runs' browser sessions against a fake driver.
#include "scrapper/session_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "scrapper/fake_webdriver.h"
#include "webdriver/session.h"

namespace gleanary::scrapper {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The fixture puts a live session from the fake driver into a fresh executor, and the tests then
// count the DELETE requests that reach the fake. GoogleTest builds a new fixture for each test, so
// request counts start from zero.
class RegistryTest : public ::testing::Test {
 protected:
  // EXPECT is used because GoogleTest's ASSERT macros return void and do not compile in a function
  // that returns a handle.
  SessionHandle open_session(const std::string& id) {
    auto session = webdriver::Session::create(fake_.url(), json::Value::object());
    EXPECT_TRUE(session.ok()) << session.error();
    store_session(*executor_, id, *session);
    return *session;
  }
  size_t deletes() { return fake_.requests_to("DELETE", "/session/s1").size(); }

  testing::FakeWebDriver fake_;
  std::shared_ptr<ScrapperExecutor> executor_ = ScrapperExecutor::create();
};

TEST_F(RegistryTest, CloseEndsTheSessionOnceAndLeavesTheCancelFlag) {
  open_session("run-1");
  register_cancel_flag(*executor_, "run-1");
  // Capture starts before the closes, so the empty text checked below shows that close_session
  // prints nothing.
  CaptureStdout();
  EXPECT_TRUE(close_session(*executor_, "RUN-1").ok());  // another id: nothing sent
  EXPECT_EQ(deletes(), 0u);
  EXPECT_TRUE(close_session(*executor_, "run-1").ok());
  EXPECT_EQ(deletes(), 1u);
  EXPECT_TRUE(close_session(*executor_, "run-1").ok());  // already gone
  EXPECT_EQ(deletes(), 1u);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(find_session(*executor_, "run-1"), nullptr);
  // Cancelling still succeeds because close_session drops the session but not the flag;
  // end_session removes both.
  EXPECT_TRUE(cancel_session(*executor_, "run-1").ok());
}

TEST_F(RegistryTest, AFailedCloseReportsTheClientsTextAndStillForgetsTheSession) {
  // The expected text joins the two W3C fields as "error: message".
  fake_.delete_answer = testing::w3c_error(404, "invalid session id", "gone");
  open_session("run-1");
  auto closed = close_session(*executor_, "run-1");
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "invalid session id: gone");
  EXPECT_EQ(find_session(*executor_, "run-1"), nullptr);
}

TEST_F(RegistryTest, EndUnregistersBothAndQuitsInTheBackground) {
  open_session("run-1");
  register_cancel_flag(*executor_, "run-1");
  end_session(*executor_, "run-1");
  EXPECT_EQ(find_session(*executor_, "run-1"), nullptr);
  EXPECT_FALSE(cancel_session(*executor_, "run-1").ok());
  // A close after the end finds nothing to close.
  EXPECT_TRUE(close_session(*executor_, "run-1").ok());
  // The quit runs in the background, so the DELETE is polled for up to 500 x 10 ms, about 5 s.
  for (int i = 0; i < 500 && deletes() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(deletes(), 1u);

  end_session(*executor_, "never-registered");  // changes nothing, starts nothing
  // The pause gives a wrongly started background quit time to reach the fake before the count is
  // read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(deletes(), 1u);
}

TEST_F(RegistryTest, BackgroundQuitPrintsItsOutcome) {
  auto session = open_session("unused");
  CaptureStdout();
  // The handle is passed directly, so "run-7" need not be registered; it appears in the printed
  // line.
  quit_browser_session("run-7", session);
  EXPECT_EQ(GetCapturedStdout(), "✅ Browser session run-7 closed during cleanup\n");

  fake_.delete_answer = testing::w3c_error(500, "unknown error", "driver died");
  CaptureStderr();
  quit_browser_session("run-8", session);
  EXPECT_EQ(GetCapturedStderr(),
            "Warning: Failed to quit browser session run-8: unknown error: driver died\n");
}

}  // namespace
}  // namespace gleanary::scrapper
