/*
 * Filters the menu WebKit proposes, in place, just before it opens. on_context_menu removes the
 * items whose action isn't in kEditing, tidy_separators then clears the separators this leaves
 * stranded, and the return value tells WebKit whether there is still a menu to show. The report
 * flag travels inside the signal's data pointer, so there is no state to own or free.
 */
#include "shell/window/context_menu.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace gleanary::shell {
namespace {

// What a text field or a selection offers; everything else WebKit adds is about the page as a
// web page.
constexpr std::array kEditing = {
    WEBKIT_CONTEXT_MENU_ACTION_COPY,           WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,          WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,         WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,  WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,   WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU,      WEBKIT_CONTEXT_MENU_ACTION_BOLD,
    WEBKIT_CONTEXT_MENU_ACTION_ITALIC,         WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE,
    WEBKIT_CONTEXT_MENU_ACTION_OUTLINE,
};

// An allow-list: an action missing from kEditing, custom items included, is treated as a page item
// and dropped.
bool editing(WebKitContextMenuAction action) {
  return std::find(kEditing.begin(), kEditing.end(), action) != kEditing.end();
}

bool separator(WebKitContextMenuItem* item) {
  return webkit_context_menu_item_is_separator(item) != FALSE;
}

// An item without an action or label is named by "#" and its stock action number, so it still
// shows up in the report.
std::string label_of(WebKitContextMenuItem* item) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkAction* action = webkit_context_menu_item_get_action(item);
  const char* label = action ? gtk_action_get_label(action) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::string text = label ? label : "#" + std::to_string(webkit_context_menu_item_get_stock_action(item));
  // "_Copy" becomes "Copy". Every underscore goes, not only the first.
  text.erase(std::remove(text.begin(), text.end(), '_'), text.end());  // mnemonics
  return text;
}

// Copies the pointers out of the menu's own list, because callers remove items while looping and
// would otherwise lose the list node they stand on.
std::vector<WebKitContextMenuItem*> items_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> items;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
  }
  return items;
}

std::string joined(const std::vector<std::string>& labels) {
  std::string out;
  for (const auto& l : labels) out += (out.empty() ? "" : " | ") + l;
  return out;
}

// Separators only between two groups of items that are left.
void tidy_separators(WebKitContextMenu* menu) {
  // With letters for items, "- A - - B -" loses its first separator (no item yet), the third (one
  // is already pending) and the last (still pending at the end), which leaves "A - B".
  bool after_item = false;
  WebKitContextMenuItem* pending = nullptr;
  for (WebKitContextMenuItem* item : items_of(menu)) {
    if (!separator(item)) {
      after_item = true;
      pending = nullptr;
    } else if (!after_item || pending) {
      webkit_context_menu_remove(menu, item);
    } else {
      pending = item;
    }
  }
  if (pending) webkit_context_menu_remove(menu, pending);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
  const bool report = GPOINTER_TO_INT(data) != 0;
  std::vector<std::string> dropped;
  for (WebKitContextMenuItem* item : items_of(menu)) {
    // Separators are left alone here; which of them are redundant is known only after the other
    // items are gone.
    if (separator(item) || editing(webkit_context_menu_item_get_stock_action(item))) continue;
    if (report) dropped.push_back(label_of(item));
    webkit_context_menu_remove(menu, item);
  }
  tidy_separators(menu);
  if (report) {
    std::vector<std::string> kept;
    // Read again after the tidying, so the report lists what the menu really holds.
    for (WebKitContextMenuItem* item : items_of(menu)) {
      if (!separator(item)) kept.push_back(label_of(item));
    }
    std::printf("context menu: kept %s; dropped %s\n", joined(kept).c_str(), joined(dropped).c_str());
    // A pipe is block-buffered, so without the flush a reading test would not see the line yet.
    std::fflush(stdout);
  }
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;  // TRUE: no menu at all
}

}  // namespace

void use_editing_context_menu(WebKitWebView* view, bool report) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), GINT_TO_POINTER(report ? 1 : 0));
}

}  // namespace gleanary::shell
