// Every shell command the page is granted, called from the page in the real window through
// the bridge, as a page author would call it.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_file_manager.h"
#include "json/value.h"
#include "shell/base/permissions.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "support/window_driver.h"

namespace gleanary::shell {
namespace {

namespace fs = std::filesystem;

// The built program that the fixture starts; SetUp asserts that it exists, so a missing build is
// reported by its path.
const fs::path kApp = fs::path(GLEANARY_BINARY_DIR) / "gleanary";

// Sets an environment variable for the program the driver starts; restored afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The value is copied before setenv runs, since the pointer from getenv may not survive a
    // change of the environment. The optional keeps "was not set" apart from "was set to nothing".
    if (const char* old = std::getenv(name)) saved_ = old;
    // This changes the environment of the whole test process. A child gets it when it is started,
    // so the object must be made before the driver starts and is of no use to a program that is
    // already running.
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that did not exist before is removed again and not left empty, as programs can
    // tell the two apart.
    if (saved_) setenv(name_.c_str(), saved_->c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// How a row's answer is judged.
enum class Expect {
  // Placeholders are filled in first, then both sides are parsed, so spacing in `expected` does
  // not matter.
  kValue,     // answered with exactly `expected` (JSON)
  kAnswered,  // answered with any value
  kError,     // refused with exactly the text `expected`
  // For texts whose tail a row cannot know, such as the number after `resource id `.
  kErrorStart,  // refused with a text that starts with `expected`
};

// One row for check(): a command, the arguments to send and how to judge the answer. `args` is
// pasted into a script as source, so it is code and not JSON. An `await call(...)` inside it
// finishes before the row's own command is sent, which is how a row makes the file, image or menu
// that it needs.
struct CommandCase {
  // The full name with its plugin, as the permission list holds it. The coverage test at the end
  // compares it whole.
  const char* command;
  // A script expression for the argument object. It may use `T` (the test's folders: home,
  // doc, outside) and `call(name, args)`, and may `await` (to make what the command needs).
  const char* args;
  Expect expect;
  // "{home}" and "{outside}" stand for the test's folders, "{webkit}" for WebKitGTK's version.
  const char* expected = "";
};

// Rows run in order in one window, so a row may rely on what an earlier one wrote. Rows of one
// plugin stay together. Under --automation the message dialogs press their OK button and the
// file dialogs take `defaultPath`.
const CommandCase kCases[] = {
    {"plugin:app|identifier", "{}", Expect::kValue, R"("com.gleanary.app")"},
    {"plugin:app|name", "{}", Expect::kValue, R"("Gleanary")"},
    {"plugin:app|version", "{}", Expect::kValue, R"("1.0.4")"},
    {"plugin:app|shell_version", "{}", Expect::kValue, R"("{webkit}")"},

    {"plugin:dialog|ask", "{message: 'Go on?'}", Expect::kValue, "true"},
    {"plugin:dialog|confirm", "{message: 'Sure?', title: 'Check', kind: 'warning'}",
     Expect::kValue, "true"},
    {"plugin:dialog|message", "{message: 'Done', okLabel: 'Fine'}", Expect::kValue, R"("Fine")"},
    {"plugin:dialog|message", "{}", Expect::kError, "command message missing required key message"},
    {"plugin:dialog|open", "{options: {defaultPath: T.outside + '/picked.txt'}}", Expect::kValue,
     R"("{outside}/picked.txt")"},
    {"plugin:dialog|open", "{options: {defaultPath: T.outside + '/picked.txt', multiple: true}}",
     Expect::kValue, R"(["{outside}/picked.txt"])"},
    // The page's folder picker.
    {"plugin:dialog|open",
     "{options: {directory: true, multiple: false, title: 'Folder', defaultPath: T.outside}}",
     Expect::kValue, R"("{outside}")"},
    {"plugin:dialog|open", "{options: {defaultPath: T.outside + '/none.txt'}}", Expect::kValue,
     "null"},
    {"plugin:dialog|save", "{options: {}}", Expect::kValue, R"("{home}/Downloads/untitled")"},
    // An option of the wrong type is refused before any dialog opens; null is no option.
    {"plugin:dialog|open", "{options: {directory: 1}}", Expect::kError,
     "invalid args `directory` for command `open`: invalid type: expected a boolean"},
    {"plugin:dialog|open", "{options: {multiple: 'yes'}}", Expect::kError,
     "invalid args `multiple` for command `open`: invalid type: expected a boolean"},
    {"plugin:dialog|save", "{options: {defaultPath: 7}}", Expect::kError,
     "invalid args `defaultPath` for command `save`: invalid type: expected a string"},
    {"plugin:dialog|save", "{options: {defaultPath: null, title: null}}", Expect::kValue,
     R"("{home}/Downloads/untitled")"},
    // A picked path outside the scope is reachable, exactly that path.
    {"plugin:fs|read_text_file", "{path: T.outside + '/picked.txt'}", Expect::kValue, R"("picked")"},
    {"plugin:dialog|save", "{options: {defaultPath: T.outside + '/chosen.json'}}", Expect::kValue,
     R"("{outside}/chosen.json")"},
    {"plugin:fs|write_text_file", "{path: T.outside + '/chosen.json', contents: '{}'}",
     Expect::kValue, "null"},
    {"plugin:fs|write_text_file", "{path: T.outside + '/sibling.json', contents: '{}'}",
     Expect::kError, "forbidden path: {outside}/sibling.json"},

    {"plugin:event|listen", "{event: 'e', target: {kind: 'Any'}, handler: 1}", Expect::kAnswered},
    {"plugin:event|unlisten", "{event: 'e', eventId: await call('plugin:event|listen', "
                              "{event: 'e', target: {kind: 'Any'}, handler: 1})}",
     Expect::kValue, "null"},
    {"plugin:event|emit", "{event: 'e', payload: {n: 1}}", Expect::kValue, "null"},
    {"plugin:event|emit_to", "{target: 'main', event: 'e', payload: 2}", Expect::kValue, "null"},
    {"plugin:event|emit_to", "{target: {kind: 'Window', label: 'main'}, event: 'e'}",
     Expect::kValue, "null"},

    {"plugin:fs|write_text_file", "{path: T.doc + '/direct.txt', contents: 'hi'}", Expect::kValue,
     "null"},
    {"plugin:fs|write_text_file",
     "{path: T.doc + '/direct.txt', contents: '!', options: {append: true}}", Expect::kValue,
     "null"},
    {"plugin:fs|read_text_file", "{path: T.doc + '/direct.txt'}", Expect::kValue, R"("hi!")"},
    {"plugin:fs|write_text_file", "{path: T.doc + '/sub/deeper.txt', contents: 'hi'}",
     Expect::kError, "forbidden path: {home}/Documents/sub/deeper.txt"},
    {"plugin:fs|write_text_file", "{path: 'Documents/rel.txt', contents: 'hi'}", Expect::kError,
     "forbidden path: Documents/rel.txt"},
    {"plugin:fs|read_text_file", "{path: T.doc + '/bad.txt'}", Expect::kError,
     "invalid utf-8 sequence of 1 bytes from index 1"},
    {"plugin:fs|read_file", "{path: T.doc + '/sub'}", Expect::kError,
     "failed to open file at path: {home}/Documents/sub with error: Is a directory"},
    {"plugin:fs|read_text_file_lines", "{path: T.doc + '/fifo'}", Expect::kError,
     "failed to open file at path: {home}/Documents/fifo with error: Invalid argument"},
    {"plugin:fs|write_text_file", "{path: T.doc + '/fifo', contents: 'x'}", Expect::kError,
     "failed to open file at path: {home}/Documents/fifo with error: Invalid argument"},
    {"plugin:fs|exists", "{path: T.doc + '/lines.txt'}", Expect::kValue, "true"},
    {"plugin:fs|exists", "{path: T.doc + '/none.txt'}", Expect::kValue, "false"},
    {"plugin:fs|exists", "{path: '/etc/passwd'}", Expect::kError, "forbidden path: /etc/passwd"},
    {"plugin:fs|read_file", "{path: T.doc + '/bytes.bin'}", Expect::kValue, "[0, 255, 10]"},
    {"plugin:fs|write_file", "{path: T.doc + '/w.bin', data: [1, 2, 3]}", Expect::kValue, "null"},
    {"plugin:fs|write_file", "{path: T.doc + '/w.bin', data: [1, 256]}", Expect::kError,
     "invalid args `data` for command `write_file`: invalid type: expected a sequence of bytes"},
    {"plugin:fs|truncate", "{path: T.doc + '/w.bin', len: 1}", Expect::kValue, "null"},
    {"plugin:fs|read_file", "{path: T.doc + '/w.bin'}", Expect::kValue, "[1]"},
    {"plugin:fs|read_dir", "{path: T.doc + '/sub'}", Expect::kValue,
     R"([{"name": "inner.txt", "isDirectory": false, "isFile": true, "isSymlink": false}])"},
    {"plugin:fs|mkdir", "{path: T.doc + '/made'}", Expect::kValue, "null"},
    {"plugin:fs|mkdir", "{path: T.doc + '/made'}", Expect::kError,
     "failed to create directory at path: {home}/Documents/made with error: File exists"},
    {"plugin:fs|mkdir", "{path: T.doc + '/sub/a/b', options: {recursive: true}}", Expect::kError,
     "forbidden path: {home}/Documents/sub/a/b"},
    {"plugin:fs|copy_file", "{fromPath: T.doc + '/lines.txt', toPath: T.doc + '/copy.txt'}",
     Expect::kValue, "null"},
    {"plugin:fs|copy_file", "{fromPath: T.doc + '/lines.txt', toPath: T.doc + '/sub/copy.txt'}",
     Expect::kError, "forbidden path: {home}/Documents/sub/copy.txt"},
    {"plugin:fs|rename", "{oldPath: T.doc + '/copy.txt', newPath: T.doc + '/moved.txt'}",
     Expect::kValue, "null"},
    {"plugin:fs|read_text_file", "{path: T.doc + '/moved.txt'}", Expect::kValue,
     R"("one\r\ntwo\n")"},
    {"plugin:fs|remove", "{path: T.doc + '/moved.txt'}", Expect::kValue, "null"},
    {"plugin:fs|exists", "{path: T.doc + '/moved.txt'}", Expect::kValue, "false"},
    {"plugin:fs|remove", "{path: T.doc + '/sub'}", Expect::kError,
     "failed to remove at path: {home}/Documents/sub with error: Directory not empty"},
    {"plugin:fs|create", "{path: T.doc + '/h.bin'}", Expect::kAnswered},
    {"plugin:fs|write",
     "{rid: await call('plugin:fs|create', {path: T.doc + '/h.bin'}), data: [104, 105]}",
     Expect::kValue, "2"},
    {"plugin:fs|ftruncate", "{rid: await (async () => {"
                            " const rid = await call('plugin:fs|create', {path: T.doc + '/t.bin'});"
                            " await call('plugin:fs|write', {rid, data: [1, 2, 3]}); return rid;"
                            " })(), len: 2}",
     Expect::kValue, "null"},
    {"plugin:fs|read_file", "{path: T.doc + '/t.bin'}", Expect::kValue, "[1, 2]"},
    {"plugin:fs|read_text_file_lines", "{path: T.doc + '/lines.txt'}", Expect::kAnswered},
    {"plugin:fs|read_text_file_lines_next",
     "{rid: await call('plugin:fs|read_text_file_lines', {path: T.doc + '/lines.txt'})}",
     Expect::kValue, R"("one")"},
    {"plugin:fs|read_text_file_lines_next", "{rid: await (async () => {"
     " const rid = await call('plugin:fs|read_text_file_lines', {path: T.doc + '/lines.txt'});"
     " const two = [await call('plugin:fs|read_text_file_lines_next', {rid}),"
     " await call('plugin:fs|read_text_file_lines_next', {rid})];"
     " if (two.join() !== 'one,two') throw 'lines: ' + two; return rid; })()}",
     Expect::kValue, "null"},
    {"plugin:fs|write", "{rid: await (async () => {"
                        " const rid = await call('plugin:fs|create', {path: T.doc + '/c.bin'});"
                        " await call('plugin:resources|close', {rid}); return rid; })(), data: []}",
     Expect::kErrorStart, "resource id "},
    {"plugin:fs|read_text_file_lines_next",
     "{rid: await call('plugin:fs|create', {path: T.doc + '/c.bin'})}", Expect::kErrorStart,
     "resource id "},

    {"plugin:opener|open_url", "{url: 'https://example.com/'}", Expect::kValue, "null"},
    {"plugin:opener|open_url", "{url: 'file:///etc/passwd'}", Expect::kError,
     "forbidden url: file:///etc/passwd"},
    {"plugin:opener|reveal_item_in_dir", "{path: T.doc + '/lines.txt'}", Expect::kValue, "null"},
    {"plugin:opener|reveal_item_in_dir", "{path: T.doc + '/none.txt'}", Expect::kError,
     "failed to reveal at path: {home}/Documents/none.txt with error: No such file or directory"},

    {"plugin:path|basename", "{path: '/a/b/c.txt/'}", Expect::kValue, R"("c.txt")"},
    {"plugin:path|basename", "{path: '/a/b/c.txt', ext: '.txt'}", Expect::kValue, R"("c")"},
    {"plugin:path|dirname", "{path: '/a/b/c.txt'}", Expect::kValue, R"("/a/b")"},
    {"plugin:path|dirname", "{path: '/'}", Expect::kValue, R"("/")"},
    {"plugin:path|extname", "{path: '/a/b/c.tar.gz'}", Expect::kValue, R"("gz")"},
    {"plugin:path|extname", "{path: '/a/.bashrc'}", Expect::kValue, R"("")"},
    {"plugin:path|is_absolute", "{path: 'a/b'}", Expect::kValue, "false"},
    {"plugin:path|join", "{paths: ['/a', 'b/../c', 'd/']}", Expect::kValue, R"("/a/c/d")"},
    {"plugin:path|join", "{paths: ['a', '/b']}", Expect::kValue, R"("/b")"},
    {"plugin:path|normalize", "{path: '/a//b/./c/..'}", Expect::kValue, R"("/a/b")"},
    {"plugin:path|normalize", "{path: ''}", Expect::kValue, R"(".")"},
    {"plugin:path|resolve", "{paths: ['/x', 'y', '..', 'z']}", Expect::kValue, R"("/x/z")"},
    {"plugin:path|resolve_directory", "{directory: 6}", Expect::kValue, R"("{home}/Documents")"},
    {"plugin:path|resolve_directory", "{directory: 'AppData', path: 'x.json'}", Expect::kValue,
     R"("{home}/.local/share/com.gleanary.app/x.json")"},
    {"plugin:path|resolve_directory", "{directory: 99}", Expect::kError,
     "unknown base directory: 99"},
    {"plugin:path|join", "{paths: 'a'}", Expect::kError,
     "invalid args `paths` for command `join`: invalid type: expected a sequence of strings"},

    {"plugin:resources|close", "{rid: await call('plugin:fs|create', {path: T.doc + '/r.bin'})}",
     Expect::kValue, "null"},
    {"plugin:resources|close", "{rid: 4000000}", Expect::kError, "resource id 4000000 is invalid"},

    // Sizes and positions are physical pixels; Xvfb has one monitor at scale 1 and no window
    // manager, so the window is where and as large as it was made: centred, with no frame. The
    // pointer starts in the middle of the screen, over the window, which so has the focus.
    {"plugin:window|title", "{}", Expect::kValue, R"("Gleanary")"},
    {"plugin:window|title", "{label: 'main'}", Expect::kValue, R"("Gleanary")"},
    {"plugin:window|title", "{label: 'other'}", Expect::kError, "window not found"},
    {"plugin:window|inner_size", "{}", Expect::kValue, R"({"width": 1280, "height": 800})"},
    {"plugin:window|outer_size", "{}", Expect::kValue, R"({"width": 1280, "height": 800})"},
    {"plugin:window|inner_position", "{}", Expect::kValue, R"({"x": 0, "y": 112})"},
    {"plugin:window|outer_position", "{}", Expect::kValue, R"({"x": 0, "y": 112})"},
    {"plugin:window|cursor_position", "{}", Expect::kValue, R"({"x": 640, "y": 512})"},
    {"plugin:window|scale_factor", "{}", Expect::kValue, "1.0"},
    // The shell asks GTK for its themes' dark variant, as the page is dark.
    {"plugin:window|theme", "{}", Expect::kValue, R"("dark")"},
    {"plugin:window|available_monitors", "{}", Expect::kAnswered},
    {"plugin:window|current_monitor", "{}", Expect::kAnswered},
    {"plugin:window|primary_monitor", "{}", Expect::kValue,
     R"({"name": "screen", "position": {"x": 0, "y": 0}, "size": {"width": 1280, "height": 1024},
         "scaleFactor": 1.0, "workArea": {"position": {"x": 0, "y": 0},
                                          "size": {"width": 1280, "height": 1024}}})"},
    {"plugin:window|monitor_from_point", "{x: 10, y: 10}", Expect::kAnswered},
    {"plugin:window|monitor_from_point", "{x: -5000, y: 10}", Expect::kValue, "null"},
    {"plugin:window|get_all_windows", "{}", Expect::kValue, R"(["main"])"},
    {"plugin:window|internal_toggle_maximize", "{}", Expect::kValue, "null"},
    {"plugin:window|is_always_on_top", "{}", Expect::kValue, "false"},
    {"plugin:window|is_closable", "{}", Expect::kValue, "true"},
    {"plugin:window|is_decorated", "{}", Expect::kValue, "true"},
    {"plugin:window|is_enabled", "{}", Expect::kValue, "true"},
    {"plugin:window|is_focused", "{}", Expect::kValue, "true"},
    {"plugin:window|is_fullscreen", "{}", Expect::kValue, "false"},
    {"plugin:window|is_maximizable", "{}", Expect::kValue, "true"},
    {"plugin:window|is_maximized", "{}", Expect::kValue, "false"},
    {"plugin:window|is_minimizable", "{}", Expect::kValue, "true"},
    {"plugin:window|is_minimized", "{}", Expect::kValue, "false"},
    {"plugin:window|is_resizable", "{}", Expect::kValue, "true"},
    {"plugin:window|is_visible", "{}", Expect::kValue, "true"},
    {"plugin:window|set_size", "{width: 10, height: 10}", Expect::kError,
     "Command plugin:window|set_size not allowed by ACL"},

    {"plugin:webview|get_all_webviews", "{}", Expect::kValue,
     R"([{"label": "main", "windowLabel": "main"}])"},
    {"plugin:webview|webview_position", "{}", Expect::kValue, R"({"x": 0, "y": 0})"},
    {"plugin:webview|webview_size", "{}", Expect::kValue, R"({"width": 1280, "height": 800})"},
    // Opens the inspector, then closes it.
    {"plugin:webview|internal_toggle_devtools", "{}", Expect::kValue, "null"},
    {"plugin:webview|internal_toggle_devtools", "{}", Expect::kValue, "null"},

    {"plugin:image|new", "{rgba: [255, 0, 0, 255], width: 1, height: 1}", Expect::kAnswered},
    {"plugin:image|from_bytes", "{bytes: [1, 2, 3]}", Expect::kErrorStart,
     "failed to decode image: "},
    {"plugin:image|from_path", "{path: T.doc + '/lines.txt'}", Expect::kErrorStart,
     "failed to read image at path: {home}/Documents/lines.txt"},
    {"plugin:image|from_path", "{path: '/etc/passwd'}", Expect::kError,
     "forbidden path: /etc/passwd"},
    {"plugin:image|size",
     "{rid: await call('plugin:image|new', {rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1})}",
     Expect::kValue, R"({"width": 2, "height": 1})"},
    {"plugin:image|rgba", "{rid: await call('plugin:image|new', {rgba: [1, 2, 3, 4], width: 1, height: 1})}",
     Expect::kValue, "[1, 2, 3, 4]"},

    // Menus and items answer handles {rid, kind, id}.
    {"plugin:menu|new", "{kind: 'MenuItem', options: {id: 'open', text: 'Open'}}",
     Expect::kAnswered},
    // Its menu is taken apart below.
    {"plugin:menu|create_default", "{}", Expect::kAnswered},
    {"plugin:menu|append",
     "{rid: (await call('plugin:menu|new', {kind: 'Menu'})).rid, items: [{text: 'A'}]}",
     Expect::kValue, "null"},
    {"plugin:menu|prepend",
     "{rid: (await call('plugin:menu|new', {kind: 'Menu'})).rid, items: {item: 'Copy'}}",
     Expect::kValue, "null"},
    {"plugin:menu|insert",
     "{rid: (window.M = await call('plugin:menu|new', {kind: 'Menu', options: {items: ["
     "{id: 'a', text: 'A'}, {id: 'c', text: 'C', checked: true}]}})).rid, "
     "items: [{id: 'b', text: 'B', icon: await call('plugin:image|new', "
     "{rgba: [0, 0, 0, 255], width: 1, height: 1})}], position: 1}",
     Expect::kValue, "null"},
    {"plugin:menu|items", "{rid: M.rid}", Expect::kAnswered},
    {"plugin:menu|get", "{rid: M.rid, id: 'c'}", Expect::kAnswered},
    {"plugin:menu|get", "{rid: M.rid, id: 'z'}", Expect::kValue, "null"},
    {"plugin:menu|text", "{rid: (window.B = await call('plugin:menu|get', {rid: M.rid, id: 'b'})).rid}",
     Expect::kValue, R"("B")"},
    {"plugin:menu|set_text", "{rid: B.rid, text: 'Bee'}", Expect::kValue, "null"},
    {"plugin:menu|text", "{rid: B.rid}", Expect::kValue, R"("Bee")"},
    {"plugin:menu|is_enabled", "{rid: B.rid}", Expect::kValue, "true"},
    {"plugin:menu|set_enabled", "{rid: B.rid, enabled: false}", Expect::kValue, "null"},
    {"plugin:menu|is_enabled", "{rid: B.rid}", Expect::kValue, "false"},
    {"plugin:menu|set_accelerator", "{rid: B.rid, accelerator: 'CmdOrCtrl+Shift+B'}",
     Expect::kValue, "null"},
    {"plugin:menu|set_icon", "{rid: B.rid, icon: null}", Expect::kValue, "null"},
    {"plugin:menu|is_checked", "{rid: (await call('plugin:menu|get', {rid: M.rid, id: 'c'})).rid}",
     Expect::kValue, "true"},
    {"plugin:menu|set_checked",
     "{rid: (await call('plugin:menu|get', {rid: M.rid, id: 'c'})).rid, checked: false}",
     Expect::kValue, "null"},
    {"plugin:menu|is_checked", "{rid: (await call('plugin:menu|get', {rid: M.rid, id: 'c'})).rid}",
     Expect::kValue, "false"},
    {"plugin:menu|is_checked", "{rid: B.rid}", Expect::kErrorStart, "resource id "},
    {"plugin:menu|remove", "{rid: M.rid, item: B}", Expect::kValue, "null"},
    {"plugin:menu|remove_at", "{rid: M.rid, position: 0}", Expect::kAnswered},
    {"plugin:menu|remove_at", "{rid: M.rid, position: 5}", Expect::kValue, "null"},
    {"plugin:menu|popup", "{rid: M.rid, kind: 'Menu'}", Expect::kValue, "null"},
    {"plugin:menu|popup", "{rid: M.rid, at: {x: 10, y: 20}}", Expect::kValue, "null"},
    // Places of other desktops' menu bars: nothing to do here.
    {"plugin:menu|set_as_app_menu", "{rid: M.rid}", Expect::kValue, "null"},
    {"plugin:menu|set_as_window_menu", "{rid: M.rid}", Expect::kValue, "null"},
    {"plugin:menu|set_as_help_menu_for_nsapp", "{rid: M.rid}", Expect::kValue, "null"},
    {"plugin:menu|set_as_windows_menu_for_nsapp", "{rid: M.rid}", Expect::kValue, "null"},

    // No tray host answers on this session bus: the icons are kept all the same.
    {"plugin:tray|new", "{options: {id: 't', tooltip: 'Gleanary', menu: M}}", Expect::kAnswered},
    {"plugin:tray|get_by_id", "{id: 'nothing'}", Expect::kValue, "null"},
    {"plugin:tray|new", "{options: {id: 5}}", Expect::kError,
     "invalid args `id` for command `new`: invalid type: expected a string"},
    {"plugin:tray|new", "{options: {menu: {rid: 'M'}}}", Expect::kError,
     "invalid args `rid` for command `new`: invalid type: expected u32"},
    {"plugin:tray|set_icon", "{rid: (window.TR = await call('plugin:tray|get_by_id', {id: 't'})), "
     "icon: await call('plugin:image|new', {rgba: [0, 0, 255, 255], width: 1, height: 1})}",
     Expect::kValue, "null"},
    {"plugin:tray|set_menu", "{rid: TR, menu: null}", Expect::kValue, "null"},
    {"plugin:tray|set_tooltip", "{rid: TR, tooltip: 'Runs'}", Expect::kValue, "null"},
    {"plugin:tray|set_title", "{rid: TR, title: '2'}", Expect::kValue, "null"},
    {"plugin:tray|set_visible", "{rid: TR, visible: false}", Expect::kValue, "null"},
    // Icon files go only to the application's own runtime or cache folder.
    {"plugin:tray|set_temp_dir_path", "{rid: TR, path: T.home + '/.cache/com.gleanary.app/icons'}",
     Expect::kValue, "null"},
    {"plugin:tray|set_icon", "{rid: TR, icon: await call('plugin:image|new', "
     "{rgba: [0, 255, 0, 255], width: 1, height: 1})}", Expect::kValue, "null"},
    {"plugin:tray|set_temp_dir_path", "{rid: TR, path: T.outside}", Expect::kError,
     "the tray icon folder must be inside {home}/.cache/com.gleanary.app: {outside}"},
    {"plugin:tray|set_temp_dir_path",
     "{rid: TR, path: T.home + '/.cache/com.gleanary.app/../../.config/autostart'}",
     Expect::kError, "the tray icon folder must be inside {home}/.cache/com.gleanary.app: "
     "{home}/.cache/com.gleanary.app/../../.config/autostart"},
    {"plugin:tray|new", "{options: {id: 'u', tempDirPath: T.home + '/.config/autostart'}}",
     Expect::kError, "the tray icon folder must be inside {home}/.cache/com.gleanary.app: "
     "{home}/.config/autostart"},
    {"plugin:tray|set_icon_as_template", "{rid: TR, asTemplate: true}", Expect::kValue, "null"},
    {"plugin:tray|set_show_menu_on_left_click", "{rid: TR, onLeft: false}", Expect::kValue,
     "null"},
    {"plugin:tray|remove_by_id", "{id: 't'}", Expect::kValue, "null"},
    {"plugin:tray|get_by_id", "{id: 't'}", Expect::kValue, "null"},
};

// Plugins whose every granted command has a row above.
const std::set<std::string> kCoveredPlugins = {
    "app",  "dialog",    "event", "fs",   "image",   "menu",
    "opener", "path", "resources", "tray", "webview", "window"};

// One command for the sweep of wrongly typed arguments. `base` is a valid argument object (a
// script expression as in kCases, which may also use the makers of kSweepMakers); it is never
// sent as it is, so no dialog opens and nothing reaches the desktop. `args` lists each
// argument as "key:types", types among n(umber) s(tring) b(oolean) o(bject) a(rray), "!" after
// a required one; "a.b" is `b` inside `a`, "a.0" the first entry of the list `a`.
struct TypedCommand {
  // A command may have several rows: `plugin:menu|new` has three, because the options it takes
  // differ with the kind of thing it makes.
  const char* command;
  // Evaluated once per row and kept as JSON text. Each wrong call parses its own copy, so a wrong
  // value never carries over to the next call, while an id made by `await menu()` is the same in
  // all calls of the row.
  const char* base;
  // `rid:n! icon:n` says that `rid` must be a number and must be there, and that `icon` is a
  // number when given. `target:so!` takes a string or an object. The parents of a dotted key must
  // be present in `base`: the script walks down to them and does not create them, so
  // `options.filters.0.name` needs a first filter there.
  const char* args;
};

// Arguments that are not judged by type are left out, such as the payload of `plugin:event|emit`.
// A row with an empty list makes no wrong calls; it stands here because the coverage test wants a
// row for each granted name.
const TypedCommand kTypedCommands[] = {
    {"plugin:app|identifier", "{}", ""},
    {"plugin:app|name", "{}", ""},
    {"plugin:app|version", "{}", ""},
    {"plugin:app|shell_version", "{}", ""},

    {"plugin:dialog|ask", "{message: 'm'}", "message:s! title:s kind:s okLabel:s cancelLabel:s"},
    {"plugin:dialog|confirm", "{message: 'm'}",
     "message:s! title:s kind:s okLabel:s cancelLabel:s"},
    {"plugin:dialog|message", "{message: 'm'}", "message:s! title:s kind:s okLabel:s"},
    {"plugin:dialog|open", "{options: {filters: [{name: 'J', extensions: ['json']}]}}",
     "options:o options.directory:b options.multiple:b options.title:s options.defaultPath:s "
     "options.filters:a options.filters.0:o options.filters.0.name:s "
     "options.filters.0.extensions:a options.filters.0.extensions.0:s"},
    {"plugin:dialog|save", "{options: {filters: [{name: 'J', extensions: ['json']}]}}",
     "options:o options.title:s options.defaultPath:s options.filters:a options.filters.0:o "
     "options.filters.0.name:s options.filters.0.extensions:a"},

    {"plugin:event|emit", "{event: 'e', payload: 1}", "event:s!"},
    {"plugin:event|emit_to", "{target: {kind: 'Window', label: 'main'}, event: 'e'}",
     "event:s! target:so! target.label:s"},
    {"plugin:event|listen", "{event: 'e', target: {kind: 'Any'}, handler: 1}",
     "event:s! target:o target.kind:s handler:n!"},
    {"plugin:event|unlisten", "{event: 'e', eventId: 1}", "event:s! eventId:n!"},

    {"plugin:fs|copy_file", "{fromPath: T.doc + '/lines.txt', toPath: T.doc + '/copy.txt'}",
     "fromPath:s! toPath:s!"},
    {"plugin:fs|create", "{path: T.doc + '/x.txt'}", "path:s!"},
    {"plugin:fs|exists", "{path: T.doc + '/x.txt'}", "path:s!"},
    {"plugin:fs|ftruncate", "{rid: await file(), len: 0}", "rid:n! len:n"},
    {"plugin:fs|mkdir", "{path: T.doc + '/made', options: {}}",
     "path:s! options:o options.recursive:b"},
    {"plugin:fs|read_dir", "{path: T.doc}", "path:s!"},
    {"plugin:fs|read_file", "{path: T.doc + '/lines.txt'}", "path:s!"},
    {"plugin:fs|read_text_file", "{path: T.doc + '/lines.txt'}", "path:s!"},
    {"plugin:fs|read_text_file_lines", "{path: T.doc + '/lines.txt'}", "path:s!"},
    {"plugin:fs|read_text_file_lines_next", "{rid: await lines()}", "rid:n!"},
    {"plugin:fs|remove", "{path: T.doc + '/x.txt'}", "path:s!"},
    {"plugin:fs|rename", "{oldPath: T.doc + '/a.txt', newPath: T.doc + '/b.txt'}",
     "oldPath:s! newPath:s!"},
    {"plugin:fs|truncate", "{path: T.doc + '/lines.txt', len: 0}", "path:s! len:n"},
    {"plugin:fs|write", "{rid: await file(), data: [1]}", "rid:n! data:a! data.0:n"},
    {"plugin:fs|write_file", "{path: T.doc + '/w.bin', data: [1], options: {}}",
     "path:s! data:a! data.0:n options:o options.append:b"},
    {"plugin:fs|write_text_file", "{path: T.doc + '/w.txt', contents: '', options: {}}",
     "path:s! contents:s! options:o options.append:b"},

    {"plugin:image|from_bytes", "{bytes: [1]}", "bytes:a! bytes.0:n"},
    {"plugin:image|from_path", "{path: T.doc + '/lines.txt'}", "path:s!"},
    {"plugin:image|new", "{rgba: [0, 0, 0, 255], width: 1, height: 1}",
     "rgba:a! rgba.0:n width:n! height:n!"},
    {"plugin:image|rgba", "{rid: await image()}", "rid:n!"},
    {"plugin:image|size", "{rid: await image()}", "rid:n!"},

    {"plugin:menu|new", "{kind: 'MenuItem', options: {}}",
     "kind:s! options:o options.id:s options.text:s options.enabled:b options.checked:b "
     "options.accelerator:s options.icon:n"},
    {"plugin:menu|new", "{kind: 'Menu', options: {items: [{text: 'A'}]}}",
     "options.items:a options.items.0:o options.items.0.text:s"},
    {"plugin:menu|new", "{kind: 'Predefined', options: {item: 'Copy'}}", "options.item:so!"},
    {"plugin:menu|create_default", "{}", ""},
    {"plugin:menu|append", "{...await menu(), items: [{text: 'A'}]}",
     "rid:n! kind:s items:oa! items.0:o items.0.text:s"},
    {"plugin:menu|prepend", "{...await menu(), items: {text: 'A'}}",
     "rid:n! kind:s items:oa! items.enabled:b"},
    {"plugin:menu|insert", "{...await menu(), items: [], position: 0}",
     "rid:n! kind:s items:oa! position:n!"},
    {"plugin:menu|remove", "await withItem()", "rid:n! kind:s item:o! item.rid:n!"},
    {"plugin:menu|remove_at", "{...await menu(), position: 0}", "rid:n! kind:s position:n!"},
    {"plugin:menu|items", "await menu()", "rid:n! kind:s"},
    {"plugin:menu|get", "{...await menu(), id: 'i'}", "rid:n! kind:s id:s!"},
    {"plugin:menu|popup", "{...await menu(), window: 'main', at: {x: 1, y: 1}}",
     "rid:n! kind:s window:s at:o at.x:n! at.y:n!"},
    {"plugin:menu|set_as_app_menu", "await menu()", "rid:n! kind:s"},
    {"plugin:menu|set_as_window_menu", "await menu()", "rid:n! kind:s"},
    {"plugin:menu|set_as_help_menu_for_nsapp", "await menu()", "rid:n! kind:s"},
    {"plugin:menu|set_as_windows_menu_for_nsapp", "await menu()", "rid:n! kind:s"},
    {"plugin:menu|text", "await check()", "rid:n! kind:s"},
    {"plugin:menu|set_text", "{...await check(), text: 't'}", "rid:n! kind:s text:s!"},
    {"plugin:menu|is_enabled", "await check()", "rid:n! kind:s"},
    {"plugin:menu|set_enabled", "{...await check(), enabled: true}", "rid:n! kind:s enabled:b!"},
    {"plugin:menu|is_checked", "await check()", "rid:n! kind:s"},
    {"plugin:menu|set_checked", "{...await check(), checked: true}", "rid:n! kind:s checked:b!"},
    {"plugin:menu|set_accelerator", "{...await check(), accelerator: 'Ctrl+A'}",
     "rid:n! kind:s accelerator:s"},
    {"plugin:menu|set_icon", "{...await check(), icon: await image()}", "rid:n! kind:s icon:n"},

    {"plugin:opener|open_url", "{url: 'https://example.com/'}", "url:s!"},
    {"plugin:opener|reveal_item_in_dir", "{path: T.doc + '/lines.txt'}", "path:s!"},

    {"plugin:path|basename", "{path: '/a/b.txt', ext: '.txt'}", "path:s! ext:s"},
    {"plugin:path|dirname", "{path: '/a/b'}", "path:s!"},
    {"plugin:path|extname", "{path: '/a/b.txt'}", "path:s!"},
    {"plugin:path|is_absolute", "{path: '/a'}", "path:s!"},
    {"plugin:path|join", "{paths: ['a', 'b']}", "paths:a! paths.0:s"},
    {"plugin:path|normalize", "{path: '/a/../b'}", "path:s!"},
    {"plugin:path|resolve", "{paths: ['a']}", "paths:a! paths.0:s"},
    {"plugin:path|resolve_directory", "{directory: 6, path: 'x'}", "directory:ns! path:s"},

    {"plugin:resources|close", "{rid: await file()}", "rid:n!"},

    {"plugin:tray|new", "{options: {menu: await menu()}}",
     "options:o options.id:s options.tooltip:s options.title:s options.tempDirPath:s "
     "options.menu:o options.menu.rid:n! options.icon:n"},
    {"plugin:tray|get_by_id", "{id: 't'}", "id:s!"},
    {"plugin:tray|remove_by_id", "{id: 't'}", "id:s!"},
    {"plugin:tray|set_icon", "{rid: await tray(), icon: await image()}", "rid:n! icon:n"},
    {"plugin:tray|set_menu", "{rid: await tray(), menu: await menu()}",
     "rid:n! menu:o menu.rid:n!"},
    {"plugin:tray|set_tooltip", "{rid: await tray(), tooltip: 't'}", "rid:n! tooltip:s"},
    {"plugin:tray|set_title", "{rid: await tray(), title: 't'}", "rid:n! title:s"},
    {"plugin:tray|set_visible", "{rid: await tray(), visible: true}", "rid:n! visible:b!"},
    {"plugin:tray|set_temp_dir_path",
     "{rid: await tray(), path: T.home + '/.cache/com.gleanary.app/icons'}", "rid:n! path:s"},
    {"plugin:tray|set_icon_as_template", "{rid: await tray(), asTemplate: true}",
     "rid:n! asTemplate:b!"},
    {"plugin:tray|set_show_menu_on_left_click", "{rid: await tray(), onLeft: true}",
     "rid:n! onLeft:b!"},

    {"plugin:webview|get_all_webviews", "{}", "label:s"},
    {"plugin:webview|internal_toggle_devtools", "{}", "label:s"},
    {"plugin:webview|webview_position", "{}", "label:s"},
    {"plugin:webview|webview_size", "{}", "label:s"},

    {"plugin:window|available_monitors", "{}", "label:s"},
    {"plugin:window|current_monitor", "{}", "label:s"},
    {"plugin:window|cursor_position", "{}", "label:s"},
    {"plugin:window|get_all_windows", "{}", "label:s"},
    {"plugin:window|inner_position", "{}", "label:s"},
    {"plugin:window|inner_size", "{}", "label:s"},
    {"plugin:window|internal_toggle_maximize", "{}", "label:s"},
    {"plugin:window|is_always_on_top", "{}", "label:s"},
    {"plugin:window|is_closable", "{}", "label:s"},
    {"plugin:window|is_decorated", "{}", "label:s"},
    {"plugin:window|is_enabled", "{}", "label:s"},
    {"plugin:window|is_focused", "{}", "label:s"},
    {"plugin:window|is_fullscreen", "{}", "label:s"},
    {"plugin:window|is_maximizable", "{}", "label:s"},
    {"plugin:window|is_maximized", "{}", "label:s"},
    {"plugin:window|is_minimizable", "{}", "label:s"},
    {"plugin:window|is_minimized", "{}", "label:s"},
    {"plugin:window|is_resizable", "{}", "label:s"},
    {"plugin:window|is_visible", "{}", "label:s"},
    {"plugin:window|monitor_from_point", "{x: 10, y: 10}", "label:s x:n! y:n!"},
    {"plugin:window|outer_position", "{}", "label:s"},
    {"plugin:window|outer_size", "{}", "label:s"},
    {"plugin:window|primary_monitor", "{}", "label:s"},
    {"plugin:window|scale_factor", "{}", "label:s"},
    {"plugin:window|theme", "{}", "label:s"},
    {"plugin:window|title", "{}", "label:s"},
};

// What the sweep's bases may call to make the objects a command works on.
constexpr const char* kSweepMakers = R"JS(
  const menu = () => call('plugin:menu|new', {kind: 'Menu', options: {items: [{id: 'i', text: 'I'}]}});
  const check = () => call('plugin:menu|new', {kind: 'Check', options: {text: 'c', checked: true}});
  const withItem = async () => {
    const m = await menu();
    const [item] = await call('plugin:menu|items', {rid: m.rid});
    return {rid: m.rid, kind: m.kind, item};
  };
  const tray = async () => (await call('plugin:tray|new', {options: {}})).rid;
  const image = () => call('plugin:image|new', {rgba: [0, 0, 0, 255], width: 1, height: 1});
  const file = () => call('plugin:fs|create', {path: T.doc + '/sweep.bin'});
  const lines = () => call('plugin:fs|read_text_file_lines', {path: T.doc + '/lines.txt'});
)JS";

// One wrongly typed call: the argument at `key` set to `value`, and the answer it must get.
struct WrongCall {
  // The dotted path into the argument object, such as `options.filters.0.name`.
  std::string key;
  json::Value value;
  std::string expected;  // the whole text for a missing argument, else how the text starts
  // True when null stands in for a required argument. It decides whether `expected` is compared
  // whole or as a beginning.
  bool missing;
};

// Every wrongly typed value of every argument of `c`; null only where the argument is
// required, as null is no value for an optional one.
std::vector<WrongCall> wrong_calls(const TypedCommand& c) {
  // The texts name a command without its plugin, so `plugin:fs|read_file` is cut down to
  // `read_file`.
  const std::string full = c.command;
  const std::string command = full.substr(full.find('|') + 1);
  // One sample value for each JSON type, with the letter used in `args`. No list uses '-', so null
  // passes the first filter in the loop below and is left to the second.
  const std::vector<std::pair<char, json::Value>> kinds = {
      {'n', 7}, {'s', "x"}, {'b', true}, {'o', json::Value::object()},
      {'a', json::Value::array()}, {'-', nullptr}};
  std::vector<WrongCall> calls;
  std::istringstream listed(c.args);
  // Arguments are separated by blanks, so an empty list gives no rounds and the result is empty.
  for (std::string arg; listed >> arg;) {
    // `handler:n!` splits into the key `handler` and the types `n!`. The mark stays in `types`,
    // where it matches no kind's letter.
    const std::size_t colon = arg.find(':');
    const std::string key = arg.substr(0, colon);
    const std::string types = arg.substr(colon + 1);
    const bool required = types.ends_with('!');
    // The texts name the innermost argument that is not a list entry.
    std::string name;
    // Each part that is not purely digits replaces the one before, so
    // `options.filters.0.extensions.0` ends with `extensions`, and `data.0` with `data`.
    std::istringstream parts(key);
    for (std::string part; std::getline(parts, part, '.');) {
      if (part.find_first_not_of("0123456789") != std::string::npos) name = part;
    }
    // `event:s!` gives five calls: a number, a boolean, an object and an array as wrong types, and
    // null as a missing key. `len:n` gives four, as its null is passed over.
    for (const auto& [kind, value] : kinds) {
      if (types.find(kind) != std::string::npos) continue;
      if (value.is_null() && !required) continue;
      // Null for a required argument is reported as a missing key and not as a wrong type, so it
      // gets a text of its own.
      if (value.is_null()) {
        calls.push_back(
            {key, value, fmt::format("command {} missing required key {}", command, name), true});
      } else {
        // The text stops after "expected " because the ending depends on the argument: "a
        // boolean", "a string" and "u32" all occur in the table above.
        calls.push_back({key, value,
                         fmt::format("invalid args `{}` for command `{}`: invalid type: expected ",
                                     name, command),
                         false});
      }
    }
  }
  return calls;
}

// Replaces each occurrence of `key`. The search goes on behind the inserted value, so a value that
// contains the key is not expanded again and the loop ends. `key` must not be empty: find would
// then match at each position without end.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), value);
    at += value.size();
  }
  return text;
}

// Starts the real program afresh for each test, in a scratch home with known files, and sends it
// commands through the page. SetUp first lays out the files, then sets the environment, then
// starts the driver and last the program, since each step uses the ones before it. Tests then go
// through call(), through check() for a table row, or through the driver directly when they need a
// script of their own.
class ShellCommandsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A machine without the needed tools skips the test with their names instead of failing it.
    if (const std::string missing = testing::WindowDriver::missing_tools(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
    ASSERT_TRUE(fs::exists(kApp)) << kApp;
    // Lies apart from the user's folders, so the page can reach a path in it just after a dialog
    // has picked that path.
    outside_ = testing::make_temp_dir("gleanary-outside");
    const fs::path doc = home_.path() / "Documents";
    fs::create_directories(doc / "sub");
    write_file(doc / "sub/inner.txt", "x");
    // The first line ends in CR LF and the second in LF. The line reader must answer `one` without
    // the CR, while copying the file and reading it whole must keep it.
    write_file(doc / "lines.txt", "one\r\ntwo\n");
    // The length is spelled out because the data starts with a zero byte: as a plain C string it
    // would be empty. The rows expect it back as [0, 255, 10].
    write_file(doc / "bytes.bin", std::string("\0\xff\n", 3));
    // The byte 0xff cannot occur in UTF-8, so reading this as text has to fail at index 1, right
    // after the `a`.
    write_file(doc / "bad.txt", "a\xff");
    write_file(outside_ / "picked.txt", "picked");
    // Nothing ever writes to or reads from this pipe: opening it must not wait for that.
    ASSERT_EQ(mkfifo((doc / "fifo").c_str(), 0600), 0);
    // Nothing the opener hands on may reach a real browser or file manager: a stand-in
    // xdg-open records its argument, and no session bus answers.
    testing::write_script(bin_ / "xdg-open",
                          "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + opened_log().string() + "\"\n");
    const char* path = std::getenv("PATH");
    // PATH and the bus address have to be set before driver_.start(), because the programs started
    // from here on inherit the environment as it is then.
    path_.emplace("PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
    // By default the address names a socket that nothing listens on. A derived fixture that wants
    // a live bus must change `bus_address_` before it calls this SetUp.
    bus_.emplace("DBUS_SESSION_BUS_ADDRESS", bus_address_);
    // The driver's start and open_app answer an empty string on success, so a failed comparison
    // prints the reason.
    ASSERT_EQ(driver_.start(home_.path()), "");
    ASSERT_EQ(driver_.open_app(kApp), "");
  }

  void TearDown() override {
    // The program goes first, so it no longer uses the folders when they are removed.
    driver_.close_app();
    // The form with an error code does not throw. After a skip `outside_` is still an empty path,
    // and then there is nothing to remove.
    std::error_code ec;
    fs::remove_all(outside_, ec);
  }

  // Shared by the script that SetUp writes, by opened(), and by the test which demands that the
  // file was never made.
  fs::path opened_log() const { return home_.path() / "opened.txt"; }

  static void write_file(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the next step looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // What the stand-in xdg-open was given, once `lines` arguments have arrived.
  std::vector<std::string> opened(std::size_t lines) const {
    std::vector<std::string> got;
    for (int i = 0; i < 100 && got.size() < lines; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // The file is read from its start in each round, so the lines of the round before must go or
      // they would count twice.
      got.clear();
      std::ifstream in(opened_log());
      for (std::string line; std::getline(in, line);) got.push_back(line);
    }
    return got;
  }

  // Fills in the values that differ from run to run. The version is what the WebKitGTK library
  // loaded into the test reports, as major.minor.micro. Folder paths go in as they are, and the
  // result may be parsed as JSON afterwards, so they must hold no quotes or backslashes.
  std::string with_folders(const std::string& text) const {
    const std::string webkit = fmt::format("{}.{}.{}", webkit_get_major_version(),
                                           webkit_get_minor_version(), webkit_get_micro_version());
    return replaced(replaced(replaced(text, "{home}", home_.path().string()), "{outside}",
                             outside_.string()),
                    "{webkit}", webkit);
  }

  // Runs one command from the page: {"ok": answer} or {"err": text, "type": ...}.
  json::Value call(const std::string& command, const std::string& args) const {
    // These become the constant `T` of the script. JSON text is valid as a script literal, so
    // dump() quotes the paths properly.
    const json::Value folders = {{"home", home_.path().string()},
                                 {"doc", (home_.path() / "Documents").string()},
                                 {"outside", outside_.string()}};
    // The whole call runs in an async function, which is what lets `args` use `await`. The command
    // is quoted by dump(), but `args` goes in as source. A throw inside `args` rejects the same
    // promise as a refusal, so a row that fails while making what it needs also ends up as `err`,
    // with its own text.
    return driver_.run_async(
        "(async () => { const T = " + folders.dump() +
        "; const call = (c, a) => window.__GLEANARY_INTERNALS__.invoke(c, a);"
        " return call(" + json::Value(command).dump() + ", " + args + "); })()");
  }

  // Calls an argumentless command until it answers `expected` (members in any order), for up
  // to 10 s: its last answer, {"ok": ...} or {"err": ...}.
  nlohmann::json answer_within(const std::string& command, const nlohmann::json& expected) const {
    // For state that changes a little after the command that caused it, such as focus or window
    // size. Asking once would depend on timing.
    nlohmann::json got;
    for (int i = 0; i < 200; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Parsed again as nlohmann::json because its objects keep their members sorted, so {x, y}
      // equals {y, x}.
      got = nlohmann::json::parse(call(command, "{}").dump());
      // Stops at the first match. When none comes, the last answer is returned, so the caller's
      // EXPECT prints what the window really said.
      if (got == nlohmann::json{{"ok", expected}}) break;
    }
    return got;
  }

  // Judges one row. An ASSERT in here returns from this function alone, so the loop over the table
  // goes on and one bad row does not hide the rows after it.
  void check(const CommandCase& c) const {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    const json::Value got = call(c.command, c.args);
    const std::string refusal = std::string("Command ") + c.command + " not allowed by ACL";
    switch (c.expect) {
      case Expect::kValue:
        // Stops the row before `ok` is read from an answer that has none.
        ASSERT_TRUE(got.contains("ok")) << got.dump();
        // Object members may come back in any order.
        EXPECT_EQ(nlohmann::json::parse(got["ok"].dump()),
                  nlohmann::json::parse(with_folders(c.expected)))
            << got.dump();
        break;
      case Expect::kAnswered:
        EXPECT_TRUE(got.contains("ok")) << got.dump();
        break;
      case Expect::kError:
      case Expect::kErrorStart: {
        ASSERT_TRUE(got.contains("err")) << got.dump();
        // The page must get a refusal as a plain string and not as an Error object.
        ASSERT_EQ(got["type"], "string") << got.dump();
        const std::string err = got["err"].get<std::string>();
        const std::string want = with_folders(c.expected);
        if (c.expect == Expect::kError) EXPECT_EQ(err, want);
        else EXPECT_TRUE(err.starts_with(want)) << err;
        // Rows that expect a refusal leave here. One of them, `plugin:window|set_size`, expects
        // exactly the text that the last check forbids.
        return;
      }
    }
    // Reached by the rows that expect an answer. Without an `err` member the default is null,
    // which differs from the text. When such a row was refused for want of a grant, this names
    // that as the cause.
    EXPECT_NE(got.value("err", json::Value()), refusal);
  }

  // The order of the members matters. `bus_address_` and `bin_` are built from home_.path(), so
  // `home_` has to be declared before them.
  testing::TempHome home_;
  // Just a default: nothing creates this socket. A derived fixture puts the address of a running
  // bus here.
  std::string bus_address_ = "unix:path=" + (home_.path() / "no-bus").string();
  fs::path bin_ = home_.path() / "bin";
  fs::path outside_;
  // Optional because the variables are to be set in the middle of SetUp and not when the fixture
  // is constructed.
  std::optional<ScopedEnv> path_;
  std::optional<ScopedEnv> bus_;
  // Declared last and so destroyed first, while the environment and the home folder that it was
  // started with still exist.
  testing::WindowDriver driver_;
};

TEST_F(ShellCommandsE2E, EveryGrantedCommandAnswersFromThePage) {
  // Rows also hand values on through the page itself: `window.M`, `window.B` and `window.TR` are
  // set by one row and read by later ones. The page must therefore stay loaded for the whole
  // table, and these rows cannot be moved in front of the one that sets them.
  for (const CommandCase& c : kCases) check(c);
  // The opener handed its address, and the folder of the item to reveal, to xdg-open.
  std::vector<std::string> expected = {"https://example.com/",
                                       (home_.path() / "Documents").string()};
  // Four rows go to the opener but two lines are expected: the refused address and the item that
  // does not exist must leave none. With no session bus to answer, revealing an item falls back to
  // opening its folder.
  std::vector<std::string> got = opened(expected.size());
  // Each line comes from a separate process, and either may write first, so both lists are sorted
  // before they are compared.
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

// Each argument of each granted command in each JSON type it does not take: every call is
// refused with the argument texts, and the window is still there to answer the next command.
TEST_F(ShellCommandsE2E, WronglyTypedArgumentsAreRefusedAndTheWindowStays) {
  // The same folders as in call(). The script here is put together by hand, as it also needs the
  // makers and sends many commands in one go.
  const json::Value folders = {{"home", home_.path().string()},
                               {"doc", (home_.path() / "Documents").string()},
                               {"outside", outside_.string()}};
  for (const TypedCommand& c : kTypedCommands) {
    SCOPED_TRACE(std::string(c.command) + " " + c.base);
    // The order of this list is kept all the way: the variants are built from it, the script
    // answers them one after another, and answers[i] is read against calls[i].
    const std::vector<WrongCall> calls = wrong_calls(c);
    // Each entry becomes a pair [key, value]. For `options.filters.0.name` the script walks from
    // the parsed base to `options`, `filters` and `0`, then sets `name` there, so the rest of the
    // arguments stays valid and the refusal can be put down to that one value.
    json::Value variants = json::Value::array();
    for (const WrongCall& w : calls) variants.push_back({w.key, w.value});
    // All of a command's calls in one script; a call not answered within 10 s counts as such.
    const json::Value got = driver_.run_async(
        "(async () => { const T = " + folders.dump() +
        "; const call = (c, a) => window.__GLEANARY_INTERNALS__.invoke(c, a);" + kSweepMakers +
        " const base = JSON.stringify(" + c.base + ");"
        " const answered = (p) => Promise.race([p.then((ok) => ({ok}), (err) => ({err})),"
        "   new Promise((r) => setTimeout(() => r({none: true}), 10000))]);"
        " const out = [];"
        " for (const [key, value] of " + variants.dump() + ") {"
        "   const args = JSON.parse(base), path = key.split('.');"
        "   let at = args;"
        "   for (const k of path.slice(0, -1)) at = at[k];"
        "   at[path[path.length - 1]] = value;"
        "   out.push(await answered(call(" + json::Value(c.command).dump() + ", args)));"
        " }"
        " out.push(await answered(call('plugin:app|name', {})));"
        " return out; })()");
    // An `err` here means that the script itself failed, for instance while making the objects in
    // `base`; single refusals are caught inside the script and listed in `ok`.
    ASSERT_TRUE(got.contains("ok")) << got.dump();
    const json::Value& answers = got["ok"];
    // One more than the calls, for the `plugin:app|name` that the script sends after the wrong
    // ones.
    ASSERT_EQ(answers.size(), calls.size() + 1) << answers.dump();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const WrongCall& w = calls[i];
      const json::Value& a = answers[i];
      SCOPED_TRACE(w.key + " = " + w.value.dump());
      // Catches both an accepted call, {"ok": ...}, and one that was not answered in time,
      // {"none": true}. The loop goes on, so the other arguments of the command are still judged.
      if (!a.contains("err") || !a["err"].is_string()) {
        ADD_FAILURE() << "not refused: " << a.dump();
        continue;
      }
      const std::string err = a["err"].get<std::string>();
      // The text for a missing key is known in full; the one for a wrong type is known up to the
      // name of the type.
      if (w.missing) EXPECT_EQ(err, w.expected);
      else EXPECT_TRUE(err.starts_with(w.expected)) << err;
    }
    EXPECT_EQ(answers.back(), json::Value({{"ok", "Gleanary"}}));
  }
}

// An event sent to one window must not show up in another.
TEST_F(ShellCommandsE2E, EmitToReachesOnlyTheWindowItNames) {
  // Payload 1 goes first, to a label that no window has, and payload 2 goes to this window. The
  // script waits until something has arrived and then 200 ms more, which gives a stray event time
  // to show up in `got`.
  const json::Value got = driver_.run_async(R"JS((async () => {
    const I = window.__GLEANARY_INTERNALS__, E = window.__GLEANARY_EVENT_PLUGIN_INTERNALS__;
    const got = [];
    await E.listen("to", (e) => got.push(e.payload));
    await I.invoke("plugin:event|emit_to", { target: "elsewhere", event: "to", payload: 1 });
    await I.invoke("plugin:event|emit_to", { target: { kind: "Window", label: "main" }, event: "to", payload: 2 });
    await new Promise((r) => { const c = () => (got.length ? r() : setTimeout(c, 20)); c(); });
    await new Promise((r) => setTimeout(r, 200));
    return got;
  })())JS");
  // The inner {2} builds the array [2], so this wants payload 2 once and nothing else.
  EXPECT_EQ(got, json::Value({{"ok", {2}}})) << got.dump();
}

TEST_F(ShellCommandsE2E, APageTheApplicationDidNotServeIsRefused) {
  // The application's own page makes the same call first. Its success shows that the arguments are
  // right, so the refusal below can come from the page alone.
  const json::Value own = driver_.run_async(
      "window.__GLEANARY_INTERNALS__.invoke('plugin:event|listen', {event: 'e', target: {kind: "
      "'Any'}, handler: 1})");
  ASSERT_TRUE(own.contains("ok")) << own.dump();

  // Such a page has no bridge script, but the message channel is there: post to it directly.
  const std::string listen =
      "window.webkit.messageHandlers.gleanary.postMessage(JSON.stringify({cmd: "
      "'plugin:event|listen', args: {event: 'e', target: {kind: 'Any'}, handler: 1}}))"
      ".then(JSON.parse)";

  // The command returns before the new page is there, hence the wait: a message posted too early
  // would still come from the old page.
  driver_.run_sync("window.location.href = 'about:blank';");
  ASSERT_TRUE(driver_.wait_for("window.location.href === 'about:blank'"));
  const json::Value other = driver_.run_async(listen);
  // The refusal stands under `ok` because the channel itself answers normally, with an object that
  // holds `error`. No bridge script runs on this page to turn that into a rejected promise.
  EXPECT_EQ(other["ok"], json::Value({{"error", "Command plugin:event|listen not allowed by ACL"}}))
      << other.dump();
}

// Walks two levels, the submenus and then their items. Each handle is passed back with its rid and
// its kind, as items() answered them.
TEST_F(ShellCommandsE2E, TheDefaultMenuHoldsTheApplicationEditViewAndWindowMenus) {
  // The menu's kind, then each submenu as [kind, text, ["kind:text" of each item]].
  const json::Value got = driver_.run_async(R"JS((async () => {
    const call = (c, a) => window.__GLEANARY_INTERNALS__.invoke(c, a);
    const text = (h) => call("plugin:menu|text", { rid: h.rid, kind: h.kind });
    const menu = await call("plugin:menu|create_default", {});
    const out = [menu.kind];
    for (const sub of await call("plugin:menu|items", { rid: menu.rid, kind: menu.kind })) {
      const inner = [];
      for (const item of await call("plugin:menu|items", { rid: sub.rid, kind: sub.kind })) {
        inner.push(item.kind + ":" + (await text(item)));
      }
      out.push([sub.kind, await text(sub), inner]);
    }
    return out;
  })())JS");
  // `Predefined:` with nothing after the colon is an item with an empty text. The order counts on
  // both levels, as the lists are compared as arrays.
  const std::string expected = R"(["Menu",
    ["Submenu", "Gleanary", ["Predefined:About Gleanary", "Predefined:", "Predefined:Quit"]],
    ["Submenu", "Edit", ["Predefined:Undo", "Predefined:Redo", "Predefined:", "Predefined:Cut",
                         "Predefined:Copy", "Predefined:Paste", "Predefined:Select All"]],
    ["Submenu", "View", ["Predefined:Toggle Full Screen"]],
    ["Submenu", "Window", ["Predefined:Minimize", "Predefined:Maximize", "Predefined:",
                           "Predefined:Close Window"]]])";
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  EXPECT_EQ(nlohmann::json::parse(got["ok"].dump()), nlohmann::json::parse(expected));
}

// The pointer and the keyboard focus as the X server holds them, moved with xdotool. With no
// window manager the focus follows the pointer.
TEST_F(ShellCommandsE2E, PointerAndFocusAreWhereTheDisplayHasThem) {
  if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  // The window is 800 high and centred on a screen of 1024, so its top is at (1024 - 800) / 2 =
  // 112 and its lower edge at 912.
  struct Place {
    int x, y;
    bool in_window;  // the window spans (0, 112) to (1280, 912)
  };
  // From inside to outside and back in, so the focus has to change at the second place and again
  // at the third. (5, 1000) is below the window's lower edge. (1279, 112) is its last column and
  // its top row, so it is just inside.
  for (const Place& p : {Place{321, 234, true}, Place{5, 1000, false}, Place{1279, 112, true}}) {
    SCOPED_TRACE(fmt::format("{},{}", p.x, p.y));
    testing::SpawnOptions move;
    move.argv = {"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y)};
    // The tool has to talk to the driver's display and not to the one that the tests were started
    // from.
    move.env = testing::environment_with("DISPLAY=:" + driver_.display());
    const testing::Finished moved = testing::run_to_end(move, std::chrono::seconds(10));
    ASSERT_TRUE(moved.started && !moved.timed_out);
    // Asked once, as the pointer has moved by the time xdotool ends. The focus is polled instead,
    // since the program hears of it through an event that can come later.
    EXPECT_EQ(call("plugin:window|cursor_position", "{}"),
              json::Value({{"ok", {{"x", p.x}, {"y", p.y}}}}));
    EXPECT_EQ(answer_within("plugin:window|is_focused", p.in_window),
              nlohmann::json({{"ok", p.in_window}}));
  }
}

// Maximizing is the window manager's to do: with one running on the display the window fills
// the screen, and the second toggle gives back its size and place.
TEST_F(ShellCommandsE2E, ToggleMaximizeMaximizesAndRestoresUnderAWindowManager) {
  if (!testing::on_path("evilwm")) GTEST_SKIP() << "evilwm is not installed";
  if (!testing::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  // Shared by the window manager and the tool that asks about it, so both work on the display
  // where the program's window is.
  const std::vector<std::string> display = testing::environment_with("DISPLAY=:" + driver_.display());
  testing::SpawnOptions wm;
  // Xvfb has only the built-in core fonts; no border, so sizes stay the screen's.
  wm.argv = {"evilwm", "-fn", "fixed", "-bw", "0"};
  wm.env = display;
  // Kept in a file so that the assertion after the wait can show why the manager did not come up.
  wm.stderr_path = (home_.path() / "evilwm.log").string();
  const pid_t manager = testing::spawn_process(wm);
  ASSERT_GT(manager, 0);
  // The manager is up once it has published its desktops on the root window.
  bool up = false;
  // Starting the process does not mean that it manages windows yet, and a toggle sent too early
  // would have nobody to carry it out. The question is asked up to 100 times with 50 ms between,
  // so about 5 s plus the time of the calls.
  for (int i = 0; i < 100 && !up; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testing::SpawnOptions ask;
    ask.argv = {"xdotool", "get_num_desktops"};
    ask.env = display;
    const testing::Finished asked = testing::run_to_end(ask, std::chrono::seconds(10));
    // The exit code has a meaning just for a process that ended by itself, so WIFEXITED is tested
    // before WEXITSTATUS.
    up = asked.started && !asked.timed_out && WIFEXITED(asked.wait_status) &&
         WEXITSTATUS(asked.wait_status) == 0;
  }
  ASSERT_TRUE(up) << testing::read_file(home_.path() / "evilwm.log");

  // The window is already as wide as the screen, so maximizing shows in two numbers: the height
  // goes from 800 to 1024 and y from 112 to 0.
  const nlohmann::json screen = {{"width", 1280}, {"height", 1024}};
  const nlohmann::json corner = {{"x", 0}, {"y", 0}};
  const nlohmann::json size = {{"width", 1280}, {"height", 800}};
  const nlohmann::json centred = {{"x", 0}, {"y", 112}};
  const nlohmann::json done = {{"ok", nullptr}};
  // The answer says that the request was accepted, not that the window has changed, so each toggle
  // is followed by polling.
  auto toggle = [this] {
    return nlohmann::json::parse(call("plugin:window|internal_toggle_maximize", "{}").dump());
  };
  // Settles the starting state under the new manager. A toggle on a window that was already
  // maximized would restore it and turn the rest of the test round.
  EXPECT_EQ(answer_within("plugin:window|is_maximized", false), nlohmann::json({{"ok", false}}));
  EXPECT_EQ(toggle(), done);
  // State, size and place are waited for one by one, because they may reach the program at
  // different moments.
  EXPECT_EQ(answer_within("plugin:window|is_maximized", true), nlohmann::json({{"ok", true}}));
  EXPECT_EQ(answer_within("plugin:window|inner_size", screen), nlohmann::json({{"ok", screen}}));
  EXPECT_EQ(answer_within("plugin:window|outer_position", corner), nlohmann::json({{"ok", corner}}));
  EXPECT_EQ(toggle(), done);
  // The second round compares with the numbers from before the first toggle, so the old place has
  // to come back as well as the old size.
  EXPECT_EQ(answer_within("plugin:window|is_maximized", false), nlohmann::json({{"ok", false}}));
  EXPECT_EQ(answer_within("plugin:window|inner_size", size), nlohmann::json({{"ok", size}}));
  EXPECT_EQ(answer_within("plugin:window|outer_position", centred),
            nlohmann::json({{"ok", centred}}));
  // The test started this process itself, outside the driver, so it has to end it too.
  testing::end_process(manager, false);
}

// The desktop's file manager answers on the session bus.
class RevealThroughTheFileManager : public ShellCommandsE2E {
 protected:
  void SetUp() override {
    if (!testing::on_path("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    // Must come before the base SetUp, which copies `bus_address_` into the environment and starts
    // the program. With the old order of values the program would look for its bus at the address
    // where nothing answers.
    file_manager_.emplace(home_.path());
    ASSERT_FALSE(file_manager_->address().empty());
    bus_address_ = file_manager_->address();
    ShellCommandsE2E::SetUp();
  }

  // Stays up for the whole test. It is destroyed after TearDown has closed the program, so the
  // program does not lose its bus while it runs.
  std::optional<FakeFileManager> file_manager_;
};

TEST_F(RevealThroughTheFileManager, ShowsTheItemRatherThanOpeningItsFolder) {
  // The same command as in the big table, where no bus answers and the folder goes to xdg-open.
  // Here the file manager has to be asked.
  const json::Value got = call("plugin:opener|reveal_item_in_dir", "{path: T.doc + '/lines.txt'}");
  EXPECT_EQ(got, json::Value({{"ok", nullptr}})) << got.dump();
  // The file manager is given the address of the file itself and not that of its folder.
  EXPECT_EQ(file_manager_->shown(),
            std::vector<std::string>{"file://" + (home_.path() / "Documents/lines.txt").string()});
  // xdg-open was not run, so the item was not shown and its folder opened as well.
  EXPECT_FALSE(fs::exists(opened_log()));
}

// Reads status-area items from a session bus the way a tray host does.
class StatusNotifierReader {
 public:
  // `owner` is the unique bus name of the connection, which starts with a colon, and `path` is the
  // full object path there. Both are needed to address the item again.
  struct Item {
    std::string owner, path;
  };
  using Properties = std::map<std::string, std::string>;

  // The address is given directly, so the reader uses the test's own bus whatever the environment
  // of the test process says. The message bus flag makes GLib say hello to the bus, without which
  // the bus would not pass calls on. When connecting fails, `bus_` is null.
  explicit StatusNotifierReader(const std::string& address)
      : bus_(g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr)) {}
  ~StatusNotifierReader() {
    // Nothing to close when the connection was never made.
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  // The destructor closes and releases the connection, so a copy would do that twice.
  StatusNotifierReader(const StatusNotifierReader&) = delete;
  StatusNotifierReader& operator=(const StatusNotifierReader&) = delete;

  // Every item some connection on the bus exports. Not every connection answers, so each is
  // given a short time.
  std::vector<Item> items() const {
    std::vector<Item> found;
    GVariant* names = call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ListNames", nullptr, 2000);
    // No list of names, whether from a failure or a timeout, reads as no items.
    if (names == nullptr) return found;
    GVariantIter* it = nullptr;
    const gchar* name = nullptr;
    // `(as)` allocates an iterator, which is freed below. The names taken with `&s` are not copied
    // but point into `names`, so that has to be released after the loop.
    g_variant_get(names, "(as)", &it);
    while (g_variant_iter_next(it, "&s", &name)) {
      // Unique names start with a colon. Well-known names are passed over, since their owners are
      // in the list under a unique name as well and would be found twice.
      if (name[0] == ':') {
        // The name is copied into the item here, so the item may outlive the reply.
        for (std::string& path : children(name)) found.push_back({name, std::move(path)});
      }
    }
    g_variant_iter_free(it);
    g_variant_unref(names);
    return found;
  }

  // The item's items under the folder its owner exports them in.
  std::vector<std::string> children(const std::string& owner) const {
    std::vector<std::string> paths;
    // The owner describes its objects as XML, and the nodes below the folder are the items. With
    // 300 ms for each connection, a few silent ones do not hold up the search for long.
    GVariant* xml = call(owner.c_str(), kFolder, "org.freedesktop.DBus.Introspectable",
                         "Introspect", nullptr, 300);
    if (xml == nullptr) return paths;
    const gchar* text = nullptr;
    // `text` is borrowed from the reply and must be used before the reply is released.
    g_variant_get(xml, "(&s)", &text);
    // Text that cannot be parsed gives null, and then the list stays empty.
    if (GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(text, nullptr)) {
      // The array ends with a null entry and may itself be null when there are no child nodes.
      for (GDBusNodeInfo** child = node->nodes; child && *child; ++child) {
        // Child nodes are named relative to the folder, so a node `x` becomes
        // `/org/ayatana/NotificationItem/x`.
        paths.push_back(std::string(kFolder) + "/" + (*child)->path);
      }
      g_dbus_node_info_unref(node);
    }
    g_variant_unref(xml);
    return paths;
  }

  // The item's properties of the StatusNotifier protocol, as texts.
  Properties properties(const Item& item) const {
    Properties out;
    GVariant* all = call(item.owner.c_str(), item.path.c_str(), "org.freedesktop.DBus.Properties",
                         "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"), 2000);
    // An item that is gone or does not answer in time gives an empty map.
    if (all == nullptr) return out;
    GVariantIter* props = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(all, "(a{sv})", &props);
    // The key is borrowed from the reply, but each value is a reference of its own and is released
    // at the end of the round.
    while (g_variant_iter_next(props, "{&sv}", &key, &value)) {
      // Just strings and object paths are kept. A property of another type is left out, so looking
      // it up in the map gives an empty string, the same as one that does not exist.
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
          g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
        out[key] = g_variant_get_string(value, nullptr);
      }
      g_variant_unref(value);
    }
    g_variant_iter_free(props);
    g_variant_unref(all);
    return out;
  }

 private:
  static constexpr const char* kFolder = "/org/ayatana/NotificationItem";

  GVariant* call(const char* dest, const char* path, const char* iface, const char* method,
                 GVariant* args, int timeout_ms) const {
    // Null also comes back when the call itself fails or runs out of time, as no error object is
    // asked for. A result that is not null belongs to the caller, who has to release it.
    if (bus_ == nullptr) return nullptr;
    return g_dbus_connection_call_sync(bus_, dest, path, iface, method, args, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
  }

  // Owned by this object, and null when the connection could not be made.
  GDBusConnection* bus_;
};

// The tray host reads an icon's settings from the same private bus.
using TrayOnTheSessionBus = RevealThroughTheFileManager;

TEST_F(TrayOnTheSessionBus, TheHostSeesWhatTheSettersSet) {
  // Uses EXPECT, so a refused setter is reported and the steps after it still run.
  auto ok = [this](const std::string& command, const std::string& args) {
    const json::Value got = call(command, args);
    EXPECT_TRUE(got.contains("ok")) << command << " " << got.dump();
  };
  // A second client on the bus that the program uses. It sees what a tray host would see and not
  // what the program says about itself.
  const StatusNotifierReader host(bus_address_);
  // The icon folders have to lie in here: the commands refuse one elsewhere.
  const fs::path cache = home_.path() / ".cache/com.gleanary.app";
  ok("plugin:tray|new", "{options: {id: 't', tooltip: 'Scraping', title: '2', "
                        "tempDirPath: T.home + '/.cache/com.gleanary.app/first'}}");
  std::vector<StatusNotifierReader::Item> items;
  // The item may appear on the bus after the command was answered. This waits for about 5 s at
  // most.
  for (int i = 0; i < 50 && items.empty(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    items = host.items();
  }
  // Exactly one, so that the item read below is surely the one just made.
  ASSERT_EQ(items.size(), 1u);
  const StatusNotifierReader::Item item = items[0];
  // The item's properties once `key` has `value`, for up to 5 s; else as they are.
  auto once = [&](const std::string& key, const std::string& value) {
    StatusNotifierReader::Properties got;
    // A setter's answer can come before the host is able to read the change, so the properties are
    // read again and again.
    for (int i = 0; i < 100; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      got = host.properties(item);
      // Looking up a key that is absent adds it with an empty string, so a missing property counts
      // as not yet right.
      if (got[key] == value) break;
    }
    return got;
  };

  // The wait is for one property; the others are then read from the same snapshot.
  StatusNotifierReader::Properties got = once("Title", "Scraping");
  // The names cross over here: the `tooltip` option arrives as Title, and the `title` option as
  // XAyatanaLabel.
  EXPECT_EQ(got["Title"], "Scraping");
  EXPECT_EQ(got["XAyatanaLabel"], "2");
  EXPECT_EQ(got["Status"], "Active");
  EXPECT_EQ(got["IconThemePath"], (cache / "first").string());
  // The host finds the picture by joining the folder, the icon name and `.png`, so the name has no
  // ending. This icon was given no picture, and yet a file has to be there. The path is kept for
  // the check that it goes away later.
  const fs::path first_icon = cache / "first" / (got["IconName"] + ".png");
  EXPECT_TRUE(fs::is_regular_file(first_icon)) << first_icon;

  // Each setter, then the property the host reads. Without a tooltip the host is given the
  // application's name.
  const std::string tray = "{rid: await call('plugin:tray|get_by_id', {id: 't'}), ";
  struct Setter {
    const char* command;
    // Ends with a brace because `tray` opens the argument object and leaves it open: the two
    // strings together make one expression.
    const char* args;
    const char* property;
    const char* value;
  };
  // Each row changes what the row before has left. Clearing the tooltip comes after setting it to
  // "Runs", and "Active" after "Passive", so a setter that does nothing cannot pass on an old
  // value.
  for (const Setter& s : {Setter{"plugin:tray|set_tooltip", "tooltip: 'Runs'}", "Title", "Runs"},
                          Setter{"plugin:tray|set_tooltip", "tooltip: null}", "Title", "Gleanary"},
                          Setter{"plugin:tray|set_title", "title: '5'}", "XAyatanaLabel", "5"},
                          Setter{"plugin:tray|set_visible", "visible: false}", "Status", "Passive"},
                          Setter{"plugin:tray|set_visible", "visible: true}", "Status", "Active"}}) {
    SCOPED_TRACE(std::string(s.command) + " " + s.args);
    ok(s.command, tray + s.args);
    // When the value never comes, once() returns the last reading and the comparison prints it.
    EXPECT_EQ(once(s.property, s.value)[s.property], s.value);
  }

  // A new folder is used from the next picture on; the old picture goes.
  const fs::path icons = cache / "second";
  // The two calls belong together: the new path alone does not move the picture, so the checks
  // below need the new picture as well.
  ok("plugin:tray|set_temp_dir_path", tray + "path: T.home + '/.cache/com.gleanary.app/second'}");
  ok("plugin:tray|set_icon", tray + "icon: await call('plugin:image|new', "
                                    "{rgba: [0, 0, 255, 255], width: 1, height: 1})}");
  got = once("IconThemePath", icons.string());
  EXPECT_EQ(got["IconThemePath"], icons.string());
  EXPECT_TRUE(fs::is_regular_file(icons / (got["IconName"] + ".png"))) << got["IconName"];
  // The first picture has to be gone from the old folder once the second is in use, or icon files
  // would pile up.
  EXPECT_FALSE(fs::exists(first_icon));

  ok("plugin:tray|remove_by_id", "{id: 't'}");
  // Asks the old owner directly instead of searching the whole bus again. The program is still
  // running, so its connection can answer without the item.
  std::vector<std::string> left = host.children(item.owner);
  for (int i = 0; i < 100 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = host.children(item.owner);
  }
  EXPECT_TRUE(left.empty());
  // The folder itself stays and must be empty: is_empty would throw if it had been removed along
  // with the picture.
  EXPECT_TRUE(fs::is_empty(icons));
}

// Needs neither a display nor the program, so it still runs where the window tests are skipped. A
// newly granted command without a row in the sweep fails here by name.
TEST(ShellCommandTable, TheWrongTypeSweepCoversEveryGrantedCommand) {
  // A set, so the three rows of `plugin:menu|new` count as one and count() gives 0 or 1.
  std::set<std::string> rows;
  for (const TypedCommand& c : kTypedCommands) rows.insert(c.command);
  for (std::string_view name : command_permissions().allowed_names()) {
    EXPECT_EQ(rows.count(std::string(name)), 1u) << name << " has no row";
  }
}

TEST(ShellCommandTable, CoversEveryGrantedCommandOfItsPlugins) {
  std::set<std::string> rows;
  // The check goes from the grants to the rows and not back, so the table may hold a command that
  // is not granted, such as `plugin:window|set_size`, to see it refused.
  for (const CommandCase& c : kCases) rows.insert(c.command);
  for (std::string_view name : command_permissions().allowed_names()) {
    const std::string full(name);
    // In `plugin:fs|read_file` the bar is at index 9, so two characters are taken from index 7 on:
    // `fs`.
    const std::string plugin = full.substr(7, full.find('|') - 7);  // after "plugin:"
    // A plugin that is not in the set is passed over without a failure, so a new plugin has to be
    // added there before its commands are asked for here.
    if (kCoveredPlugins.count(plugin) != 0) {
      EXPECT_EQ(rows.count(full), 1u) << full << " has no row";
    }
  }
}

}  // namespace
}  // namespace gleanary::shell
