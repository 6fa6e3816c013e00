/*
 * Builds the GTK window around a web view, reports the window's life and geometry as events, and
 * decides which addresses the view may load. open_window creates both widgets, hangs a WindowState
 * on the window for the signal handlers to share, attaches the bridge and only then loads the
 * page. The handlers turn GTK signals into on_event calls, and on_destroy also has the event hub
 * forget the view. on_decide_policy needs no state and judges a navigation by its kind, address
 * and user gesture.
 */
#include "shell/window/main_window.h"

#include <webkit2/webkit2.h>

#include "platform/opener.h"
#include "shell/assets/asset_scheme.h"
#include "shell/assets/asset_table.h"
#include "shell/window/context_menu.h"
#include "shell/window/first_paint.h"
#include "shell/base/permissions.h"
#include "shell/bridge/event_hub.h"
#include "shell/window/script_dialogs.h"

namespace gleanary::shell {
namespace {

// Owned by the window and freed with it. `services` is a copy, so the caller's struct may go after
// open_window, but what its pointers refer to must outlive the window. `view` is not owned.
struct WindowState {
  std::string label;
  WindowServices services;
  WebKitWebView* view = nullptr;
  int x = -1, y = -1, width = -1, height = -1;
};

// substr stops at the end of `s`, so a string shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

void report(WindowState* state, app::WindowEventKind kind) {
  if (state->services.on_event) state->services.on_event(state->label, kind);
}

// GTK destroys the window after a delete event nobody handled, so on_destroy follows.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  report(static_cast<WindowState*>(data), app::WindowEventKind::kCloseRequested);
  return FALSE;  // the hook never prevents the close
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  report(state, app::WindowEventKind::kDestroyed);
  // `events` must be set, as it is used unchecked, while the two callbacks may be empty. The hub
  // is told before on_destroyed runs.
  state->services.events->forget_view(state->view);
  if (state->services.on_destroyed) state->services.on_destroyed(state->label);
}

// GTK sends one signal for moves and resizes, so the last geometry tells them apart: 800x600 going
// from (0,0) to (50,0) reports only kMoved. The size starts at -1, which no real size equals, so
// the first event reports kResized.
gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (e->width != state->width || e->height != state->height) {
    state->width = e->width;
    state->height = e->height;
    report(state, app::WindowEventKind::kResized);
  }
  if (e->x != state->x || e->y != state->y) {
    state->x = e->x;
    state->y = e->y;
    report(state, app::WindowEventKind::kMoved);
  }
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  report(static_cast<WindowState*>(data), app::WindowEventKind::kFocused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  report(static_cast<WindowState*>(data), app::WindowEventKind::kUnfocused);
  return FALSE;
}

// A view closed by script or by automation (Delete Session) closes its window.
void on_view_close(WebKitWebView* view, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // gtk_widget_destroy sends no delete-event, so on_delete won't run; reporting here keeps the
  // order kCloseRequested, then kDestroyed, for this way of closing too.
  report(state, app::WindowEventKind::kCloseRequested);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // Must stay last: destroying the window can free `state`.
  if (GTK_IS_WINDOW(window)) gtk_widget_destroy(window);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Other decisions, such as those about responses, are left to WebKit's default.
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  // Only plain navigations qualify; a new-window request for one of the app's own addresses falls
  // through to the rules below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && navigation_stays_in_view(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Links to the web open in the user's browser; a dropped file or any other address must
  // never replace the page.
  const bool web = starts_with(uri, "http://") || starts_with(uri, "https://");
  // A new-window request counts as asked even without a gesture. A script that sends the page to
  // an https address without a click has `web` true but `asked` false, so nothing opens anywhere.
  const bool asked = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                     webkit_navigation_action_is_user_gesture(action);
  if (web && asked && check_opener_url(uri)) (void)platform::open_url(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

WebKitWebView* new_view(const WindowServices& services) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // These properties can be given only at construction, so setters afterwards would not do. The
  // view comes back with a floating reference, which gtk_container_add takes in open_window.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            services.web_context, "user-content-manager",
                                            manager, "is-controlled-by-automation",
                                            services.automation ? TRUE : FALSE, nullptr));
  g_object_unref(manager);
  // The page is flat: composited layers drawn through a software GL (machines without a GPU)
  // cost several times the CPU and memory of painting, and a small animation repaints the
  // whole window each frame.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return view;
}

// The page's own document goes to the view with its navigation, so the first paint does not
// wait for this thread to answer a request while it is busy setting up and drawing the window.
void load_page(WebKitWebView* view, const std::string& page, const EmbeddedAssetTable* assets) {
  const std::string uri = app_page_url(page);
  std::optional<ServedAsset> served;
  if (assets != nullptr) served = serve_asset(*assets, "/" + page);
  // With no table, no such asset or any other content type, the view requests the address itself.
  // The match is exact, so a type with a charset added takes that way too.
  if (!served || served->content_type != "text/html") {
    webkit_web_view_load_uri(view, uri.c_str());
    return;
  }
  GBytes* bytes = g_bytes_new(served->bytes.data(), served->bytes.size());
  // Passing the address along makes relative links and the page's origin the same as if it had
  // been loaded from there.
  webkit_web_view_load_bytes(view, bytes, "text/html", "UTF-8", uri.c_str());
  g_bytes_unref(bytes);
}

}  // namespace

bool navigation_stays_in_view(std::string_view uri) {
  // The closing slash matters: without it, an origin that merely begins with the text of
  // kAppOrigin would match as well.
  const std::string blob_prefix = "blob:" + std::string(kAppOrigin) + "/";
  return is_app_url(uri) || uri == "about:blank" || uri == "about:srcdoc" ||
         starts_with(uri, blob_prefix);
}

ShellWindow open_window(const WindowSettings& settings, const WindowServices& services) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, settings.title.c_str());
  gtk_window_set_default_size(w, static_cast<gint>(settings.width),
                              static_cast<gint>(settings.height));
  GdkGeometry hints{};
  hints.min_width = static_cast<gint>(settings.min_width);
  hints.min_height = static_cast<gint>(settings.min_height);
  gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (settings.centered) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(w, settings.resizable);
  gtk_window_set_decorated(w, settings.decorations);
  gtk_window_set_deletable(w, settings.closable);
  gtk_window_set_accept_focus(w, settings.focus);
  if (services.icon) gtk_window_set_icon(w, services.icon);

  WebKitWebView* view = new_view(services);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  auto* state = new WindowState{settings.label, services, view};
  // Tied to the window's finalization rather than to "destroy", because on_destroy still reads the
  // state.
  g_object_set_data_full(G_OBJECT(window), "gleanary-window-state", state,
                         [](gpointer p) { delete static_cast<WindowState*>(p); });
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), state);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), state);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), state);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), state);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), state);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), state);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

  // The bridge, the dialogs and the menu hook are all in place before load_page, so the page's
  // first script already finds them.
  services.bridge->attach(webkit_web_view_get_user_content_manager(view), view, w,
                          settings.label);
  report_first_paint_when_asked(view);
  use_native_script_dialogs(view, settings.title.c_str());
  use_editing_context_menu(view, services.automation);
  if (!settings.page.empty()) load_page(view, settings.page, services.assets);
  if (settings.visible) gtk_widget_show_all(window);
  // The pointers are borrowed: GTK owns a toplevel window until it is destroyed, and the window
  // owns the view.
  return ShellWindow{settings.label, w, view};
}

}  // namespace gleanary::shell
