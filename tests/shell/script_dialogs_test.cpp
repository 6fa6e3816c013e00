// The page's alert, confirm and prompt boxes as native dialogs: a real web view on Xvfb, the
// dialog found among the program's windows and answered as a user would.
#include "shell/window/script_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/child_process.h"

namespace gleanary::shell {
namespace {

using namespace std::chrono_literals;

// Runs the main loop until `done` holds or `limit` passes.
template <typename Done>
bool spin_until(Done done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

GtkMessageDialog* open_message_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_MESSAGE_DIALOG(w->data);
  }
  g_list_free(windows);
  return found;
}

std::string text_property(GtkMessageDialog* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

GtkEntry* entry_in(GtkMessageDialog* dialog) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
  GtkEntry* entry = nullptr;
  for (GList* c = children; c; c = c->next) {
    if (GTK_IS_ENTRY(c->data)) entry = GTK_ENTRY(c->data);
  }
  g_list_free(children);
  return entry;
}

class ScriptDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = testing::spawn_process({{"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                                    testing::environment_with(""), fds[1], false, "", ""});
    close(fds[1]);
    std::string display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') display.push_back(c);
    close(fds[0]);
    ASSERT_FALSE(display.empty());
    setenv("DISPLAY", (":" + display).c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    use_native_script_dialogs(view_, "Gleanary");
    gtk_widget_show_all(window_);
    bool loaded = false;
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                       if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(view_, "<p>page</p>", "http://localhost/");
    ASSERT_TRUE(spin_until([&] { return loaded; }));
    g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &loaded);
  }

  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    if (xvfb_ > 0) testing::end_process(xvfb_, false);
  }

  // Starts `script` in the page; its answer, as text, lands in `answer_`.
  void run(const std::string& script) {
    answer_.reset();
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer self) {
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          gchar* text = value ? jsc_value_to_string(value) : g_strdup("<error>");
          static_cast<ScriptDialogs*>(self)->answer_ = text;
          g_free(text);
          if (value) g_object_unref(value);
        },
        this);
  }

  pid_t xvfb_ = -1;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::optional<std::string> answer_;
};

TEST_F(ScriptDialogs, ShowTheTextUnderTheProductNameAndGiveBackTheUsersAnswer) {
  struct Case {
    const char* script;
    const char* message;
    const char* typed;  // into a prompt's field, or nullptr
    int response;
    const char* answer;
  };
  const Case cases[] = {
      {"String(alert('Saved'))", "Saved", nullptr, GTK_RESPONSE_OK, "undefined"},
      {"String(confirm('Delete \"%s\"?'))", "Delete \"%s\"?", nullptr, GTK_RESPONSE_OK, "true"},
      {"String(confirm('Delete it?'))", "Delete it?", nullptr, GTK_RESPONSE_CANCEL, "false"},
      // Escape or the window's close button answers like Cancel.
      {"String(confirm('Delete it?'))", "Delete it?", nullptr, GTK_RESPONSE_DELETE_EVENT, "false"},
      {"String(prompt('Name?', 'x'))", "Name?", "Ada", GTK_RESPONSE_OK, "Ada"},
      {"String(prompt('Name?', 'x'))", "Name?", "Ada", GTK_RESPONSE_CANCEL, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    run(c.script);
    GtkMessageDialog* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = open_message_dialog()) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Gleanary");
    EXPECT_EQ(text_property(dialog), c.message);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window_));
    GtkEntry* entry = entry_in(dialog);
    ASSERT_EQ(entry != nullptr, c.typed != nullptr);
    if (entry) {
      EXPECT_STREQ(gtk_entry_get_text(entry), "x");
      gtk_entry_set_text(entry, c.typed);
    }
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(spin_until([&] { return answer_.has_value(); }));
    EXPECT_EQ(*answer_, c.answer);
    EXPECT_EQ(open_message_dialog(), nullptr);
  }
}

}  // namespace
}  // namespace gleanary::shell
