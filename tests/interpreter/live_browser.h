#pragma once
// One headless Chromium under a real ChromeDriver for the whole test program, reached
// through a recording proxy, with the fixture pages served on loopback. Every command under
// test goes through execute_command on that live session.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "json/value.h"
#include "scrapper/interpreter.h"
#include "support/driver_proxy.h"

namespace gleanary::interpreter_test {

class LiveBrowser : public ::testing::Test {
 protected:
  // Each test starts on a blank page with the implicit wait off.
  void SetUp() override;

  scrapper::CommandOutcome run(const std::string& name, const json::Value& params);
  scrapper::CommandOutcome run(const std::string& name, const char* params_json) {
    return run(name, json::Value::parse(params_json));
  }
  // Navigates with the command and insists it worked.
  void open(const std::string& page);
  // Evaluates `expression` in the page and answers its value.
  json::Value eval(const std::string& expression);
  // The session's implicit wait as the driver reports it.
  std::uint64_t implicit_wait_ms();

  std::string page_url(const std::string& page) const;
  std::uint16_t pages_port() const;
  const std::filesystem::path& home() const;
  testing::DriverProxy& proxy();
  webdriver::Session& session();
};

}  // namespace gleanary::interpreter_test
