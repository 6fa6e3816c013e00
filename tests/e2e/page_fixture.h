#pragma once
// The page in the real window on a temporary HOME: Chrome and a current driver are set up
// so the start-up gate lets the application through.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "json/value.h"
#include "support/temp_home.h"
#include "support/window_driver.h"

namespace gleanary::e2e {

inline const std::filesystem::path kApp = std::filesystem::path(GLEANARY_BINARY_DIR) / "gleanary";

// Writes the driver's installation record for the machine's Chrome, pointing at the
// machine's chromedriver; false when either is missing.
bool install_current_driver_record(const testing::TempHome& home);

class PageE2E : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Whether the set-up record is written before the first start.
  virtual bool with_current_driver() const { return true; }

  // Starts the application (and the driver the first time).
  void launch_app();
  // Starts the application and waits for the main screen.
  void start_app();
  // What the program wrote to its standard output so far.
  std::string program_output() const;
  // The open alert's or confirmation's text (waiting for one to open), and its answer.
  std::string alert_text() const;
  void answer_alert(bool accept) const;
  // Waits until the page's visible text holds `text`.
  bool page_text_has(const std::string& text) const;
  void restart_app();
  // Reloads the page and waits for the main screen.
  void reload_page();
  bool main_screen_shown() const;

  // A native command through the page's bridge: {"ok": answer} or {"err": text, "type": ...}.
  json::Value native(const std::string& command, const json::Value& args = json::Value::object()) const;
  json::Value native_ok(const std::string& command, const json::Value& args = json::Value::object()) const;

  // Waits until an element matching `css` has the trimmed text `text`, then clicks it.
  void click_text(const std::string& css, const std::string& text) const;
  std::string text_of(const std::string& css) const;
  std::string local_storage(const std::string& key) const;

  // Mouse actions in window pixels: moves (with the button down or up), presses and releases.
  void pointer(const json::Value& steps) const;
  // A mouse drag on the window from one point to another, in window pixels.
  void drag(int x, int y, int to_x, int to_y) const;

  // Runs `body`, or waits for `expression`, with these in scope:
  //   canvasDoc()          the document holding the canvas layer (cards, edges, connectors):
  //                        the canvas frame's, or the page's own when there is no frame;
  //   frameOffset(el)      where el's document's viewport lies in the page's client coordinates;
  //   topRect(el)          el's rect in the page's client coordinates;
  //   fire(el, Kind, type, init)  dispatches an event made by el's own window, its clientX and
  //                        clientY given in the page's coordinates.
  json::Value canvas_run(const std::string& body) const;
  bool canvas_wait(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Element commands on the canvas layer: WebDriver's element references belong to one
  // document, so the commands are sent from inside the canvas frame while this lives.
  class InCanvas {
   public:
    explicit InCanvas(const PageE2E& page);
    ~InCanvas();
    InCanvas(const InCanvas&) = delete;
    InCanvas& operator=(const InCanvas&) = delete;

   private:
    const PageE2E& page_;
    bool switched_ = false;
  };

  testing::TempHome home_;
  testing::WindowDriver driver_;
  bool driver_started_ = false;
  // The X screen the window is on, as Xvfb takes it; set before the first start.
  std::string screen_ = "1280x1024x24";
};

}  // namespace gleanary::e2e
