// The page's alert, confirm and prompt boxes as native dialogs: a real web view on Xvfb, the
// dialog found among the program's windows and answered as a user would.
#include "shell/window/script_dialogs.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "gtk_on_xvfb.h"
#include "shell/shell.h"
#include "support/child_process.h"

namespace gleanary::shell {
namespace {

using namespace std::chrono_literals;

// Returns the visible message dialog among the program's toplevels, or null when there is none.
// Hidden toplevels are in the list too, hence the visibility test. The list is freed here, but its
// widgets are borrowed and stay GTK's.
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
  // g_object_get hands over a fresh copy of the string, which is why it is freed below.
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Looks among the direct children of the message area. Null means that the dialog has no text
// field, as for an alert or a confirm.
GtkEntry* entry_in(GtkMessageDialog* dialog) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
  GtkEntry* entry = nullptr;
  for (GList* c = children; c; c = c->next) {
    if (GTK_IS_ENTRY(c->data)) entry = GTK_ENTRY(c->data);
  }
  g_list_free(children);
  return entry;
}

class ScriptDialogs : public GtkOnXvfb<ScriptDialogs> {
 protected:
  void SetUp() override {
    if (!testing::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(gtk_started_);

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
    // The handler holds the address of the local `loaded`, so it has to go before SetUp returns: a
    // later load would write to a variable that no longer exists.
    g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &loaded);
  }

  void TearDown() override {
    // TearDown also runs after a skip or an early failure in SetUp, when no window has been made
    // yet.
    if (window_) gtk_widget_destroy(window_);
  }

  // Starts `script` in the page; its answer, as text, lands in `answer_`.
  void run(const std::string& script) {
    // The tests wait on has_value(), so an answer left from the previous script would end their
    // wait at once.
    answer_.reset();
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer self) {
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          // A script that fails gives no value; the placeholder still sets `answer_`, so the wait
          // ends and the comparison shows what happened.
          gchar* text = value ? jsc_value_to_string(value) : g_strdup("<error>");
          static_cast<ScriptDialogs*>(self)->answer_ = text;
          g_free(text);
          if (value) g_object_unref(value);
        },
        this);
  }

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
  // `String(...)` turns undefined, true and null into text, so all answers compare as strings. The
  // row with `%s` fails if the message is ever used as a printf format.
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
    // A field must be there exactly when the row has something to type.
    ASSERT_EQ(entry != nullptr, c.typed != nullptr);
    if (entry) {
      // The field starts with the second argument of prompt(). Both prompt rows then type "Ada",
      // which Cancel has to discard.
      EXPECT_STREQ(gtk_entry_get_text(entry), "x");
      gtk_entry_set_text(entry, c.typed);
    }
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(spin_until([&] { return answer_.has_value(); }));
    EXPECT_EQ(*answer_, c.answer);
    // The dialog must be gone by now, or the next row's wait would find this one and answer it
    // again.
    EXPECT_EQ(open_message_dialog(), nullptr);
  }
}

// The mean luminance (Rec. 601, 0-255) of what `widget`'s window shows, once drawn.
double shown_luminance(GtkWidget* widget) {
  // The condition is never true, so this just runs the main loop for 400 ms and lets the window
  // draw itself.
  spin_until([] { return false; }, 400ms);
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  // No real mean is negative, so -1 stands for a missing picture and fails the lower bounds in the
  // test.
  if (!shot) return -1;
  const int w = gdk_pixbuf_get_width(shot), h = gdk_pixbuf_get_height(shot), step = gdk_pixbuf_get_n_channels(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    // Rows may be padded, so each one is found by the rowstride and not by width times channels.
    const guchar* row = pixels + y * gdk_pixbuf_get_rowstride(shot);
    // The weights add up to 1, so a white pixel (255, 255, 255) counts as 255 and a black one as
    // 0.
    for (int x = 0; x < w; ++x) sum += 0.299 * row[x * step] + 0.587 * row[x * step + 1] + 0.114 * row[x * step + 2];
  }
  g_object_unref(shot);
  return sum / (static_cast<double>(w) * h);
}

GtkWidget* open_folder_chooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  }
  g_list_free(windows);
  return found;
}

// The window test drives these under automation, where the folder chooser is answered
// without being shown and message dialogs as soon as they are: here they are looked at.
TEST_F(ScriptDialogs, InTheDarkVariantTheMessageDialogsAndTheFolderChooserAreDark) {
  // An ASSERT inside the lambda leaves just the lambda, so a value that was never measured stays
  // -1 and fails the comparisons at the end.
  struct Looks {
    double dialog = -1, chooser = -1;
  };
  auto look = [&](Looks& looks) {
    run("String(confirm('Dark?'))");
    GtkMessageDialog* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = open_message_dialog()) != nullptr; }));
    looks.dialog = shown_luminance(GTK_WIDGET(dialog));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return answer_.has_value(); }));

    GtkFileChooserNative* chooser = gtk_file_chooser_native_new("Pick a folder", GTK_WINDOW(window_),
                                                                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    GtkWidget* shown = nullptr;
    ASSERT_TRUE(spin_until([&] { return (shown = open_folder_chooser()) != nullptr; }));
    looks.chooser = shown_luminance(shown);
    // Destroying the native dialog takes it off the screen; the unref after it gives up the
    // reference that the constructor returned.
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
  };
  Looks light, dark;
  // The light look comes first because prefer_dark_theme() changes a setting of the whole process.
  // It is put back below, so tests that follow start from the light variant.
  look(light);
  prefer_dark_theme();
  look(dark);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  std::cout << "mean luminance dark/light: message dialog " << dark.dialog << "/" << light.dialog << ", folder chooser "
            << dark.chooser << "/" << light.chooser << "\n";
  EXPECT_GE(dark.dialog, 0);
  // Dark has to be under half of light: with a light mean of 240, anything from 120 up fails.
  EXPECT_LT(dark.dialog, light.dialog / 2);
  EXPECT_GE(dark.chooser, 0);
  EXPECT_LT(dark.chooser, light.chooser / 2);
}

}  // namespace
}  // namespace gleanary::shell
