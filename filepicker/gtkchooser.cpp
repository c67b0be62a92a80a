#include "filepicker/gtkchooser.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::commondlg::Outcome;
namespace filedlg = platform::filedlg;

const ChooserLayer* layer = nullptr;
int32_t callerHandle = 0;
void (*abandonExchange)() = nullptr;

// GTK's connection lost: the exchange is answered with no path before the
// program ends, as GTK's own handler would end it without a word.
int lostDisplay(::Display*) {
  std::fputs("FilePickerHost: the display went away; no path chosen\n", stderr);
  if (abandonExchange) abandonExchange();
  _exit(0);
}

// Texts in the code page as GTK takes them.
std::string utf8(const std::string& text) { return layer->ansiToUtf8(text); }
// A name passes as its bytes; one that is not UTF-8 is shown through the
// code page.
std::string nameUtf8(const std::string& name) {
  return g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ? name : utf8(name);
}
std::string shownPath(const std::string& path) {
  gchar* shown = g_filename_display_name(path.c_str());
  std::string out = shown;
  g_free(shown);
  return out;
}

bool isFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool taggedAsCaller(::Display* dpy, ::Window w, Atom tag) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool match = false;
  if (XGetWindowProperty(dpy, w, tag, 0, 2, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* v = reinterpret_cast<const long*>(data);
    match = type == XA_CARDINAL && format == 32 && count == 2 && v[0] == static_cast<long>(getppid()) &&
            static_cast<uint32_t>(v[1]) == static_cast<uint32_t>(callerHandle);
    XFree(data);
  }
  return match;
}

// The caller's top-level window: the one its process tagged with the
// handle, at most two levels of window-manager frames below the root.
::Window callerWindow(::Display* dpy) {
  if (callerHandle == 0) return 0;
  Atom tag = XInternAtom(dpy, "KESTRUNE_WINDOW", True);
  if (tag == None) return 0;
  std::vector<::Window> level{DefaultRootWindow(dpy)};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<::Window> next;
    for (::Window w : level) {
      ::Window root, parent, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) continue;
      std::vector<::Window> these(kids, kids + n);
      if (kids) XFree(kids);
      for (::Window k : these)
        if (taggedAsCaller(dpy, k, tag)) return k;
      next.insert(next.end(), these.begin(), these.end());
    }
    level.swap(next);
  }
  return 0;
}

// Where the dialog goes: centred on the caller's window, within the
// screen's work area.
struct Placement {
  GdkRectangle caller{};
  GdkRectangle area{};
  int width = 0, height = 0;  // the size last placed
};

void centre(GtkWindow* dialog, Placement& p) {
  int width, height;
  gtk_window_get_size(dialog, &width, &height);
  if (width == p.width && height == p.height) return;
  p.width = width;
  p.height = height;
  int x = p.caller.x + (p.caller.width - width) / 2, y = p.caller.y + (p.caller.height - height) / 2;
  x = std::max(p.area.x, std::min(x, p.area.x + p.area.width - width));
  y = std::max(p.area.y, std::min(y, p.area.y + p.area.height - height));
  gtk_window_move(dialog, x, y);
}

// The chooser takes its final size only as it is shown: placed again
// whenever its size changes.
gboolean onConfigure(GtkWidget* dialog, GdkEvent*, gpointer placement) {
  centre(GTK_WINDOW(dialog), *static_cast<Placement*>(placement));
  return FALSE;
}

// Transient for the caller's window and centred on it. The caller's
// windows may go at any time: errors on them are ignored.
GdkWindow* placeAboveCaller(GtkWidget* dialog, Placement& p) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  if (!GDK_IS_X11_DISPLAY(display)) return nullptr;
  ::Display* dpy = gdk_x11_display_get_xdisplay(display);
  gdk_x11_display_error_trap_push(display);
  GdkWindow* caller = nullptr;
  if (::Window w = callerWindow(dpy)) {
    caller = gdk_x11_window_foreign_new_for_display(display, w);
    XWindowAttributes a;
    ::Window child;
    int x, y;
    if (caller && XGetWindowAttributes(dpy, w, &a) && XTranslateCoordinates(dpy, w, a.root, 0, 0, &x, &y, &child)) {
      gtk_widget_realize(dialog);
      gdk_window_set_transient_for(gtk_widget_get_window(dialog), caller);
      p.caller = {x, y, a.width, a.height};
      p.area = p.caller;
      if (GdkMonitor* m = gdk_display_get_monitor_at_window(display, caller)) gdk_monitor_get_workarea(m, &p.area);
      centre(GTK_WINDOW(dialog), p);
      g_signal_connect(dialog, "configure-event", G_CALLBACK(onConfigure), &p);
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return caller;
}

constexpr auto kMessageFlags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);

// No larger than the screen's work area: a window manager would cut it to
// fit, and without one its lower part would lie off the screen.
void fitScreen(GtkWidget* dialog) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  GdkGeometry most{};
  most.max_width = area.width;
  most.max_height = area.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &most, GDK_HINT_MAX_SIZE);
}

void tell(GtkWidget* over, const std::string& text) {
  GtkWidget* m = gtk_message_dialog_new(GTK_WINDOW(over), kMessageFlags,
                                        GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_dialog_run(GTK_DIALOG(m));
  gtk_widget_destroy(m);
}

// Whether the user agrees to replace the file; no unless they say so.
bool replaceAgreed(GtkWidget* over, const std::string& path) {
  gchar* base = g_path_get_basename(path.c_str());
  std::string name = shownPath(base);
  g_free(base);
  GtkWidget* m = gtk_message_dialog_new(GTK_WINDOW(over), kMessageFlags,
                                        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                        "A file named \u201c%s\u201d already exists. Do you want to replace it?",
                                        name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(m), "Replacing it will overwrite its contents.");
  gtk_dialog_add_buttons(GTK_DIALOG(m), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(m), GTK_RESPONSE_CANCEL);
  gtk_window_set_title(GTK_WINDOW(m), "Confirm Replace");
  bool yes = gtk_dialog_run(GTK_DIALOG(m)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(m);
  return yes;
}

// Why the chosen path cannot be the answer, said to the user; empty when
// it can.
std::string check(const OPENFILENAMEA& r, const filedlg::Plan& plan, const std::string& path) {
  std::string why = layer->refusal(r, path);
  if (!why.empty()) return why;
  if (plan.mustExist && !exists(path)) return shownPath(path) + "\nThe file was not found. Check the name and try again.";
  return {};
}

void drain() {
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

extern "C" Outcome kxChooserShow(OPENFILENAMEA& r, bool save, const ChooserCall& call) {
  layer = call.layer;
  callerHandle = call.callerHandle;
  abandonExchange = call.abandon;
  // Without a session bus GTK can neither store its settings nor reach the
  // accessibility bus, and each try only fills the caller's log.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
  }
  static const bool ready = gtk_init_check(nullptr, nullptr);
  if (!ready) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "FilePickerHost: GTK cannot open the display \"%s\"; no path chosen\n", display ? display : "");
    return Outcome::cancelled;
  }
  // After GTK's own, which would end the program without an answer.
  XSetIOErrorHandler(lostDisplay);

  filedlg::Plan plan = layer->plan(r, save);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      utf8(plan.title).c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);

  std::vector<GtkFileFilter*> filters;
  for (const filedlg::Filter& f : plan.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, utf8(f.name).c_str());
    for (const std::string& p : f.patterns) gtk_file_filter_add_pattern(filter, layer->caseless(p).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    filters.push_back(filter);
  }
  if (!filters.empty()) gtk_file_chooser_set_filter(chooser, filters[plan.selected]);

  // An initial name with a folder opens in that folder.
  std::string folder = plan.folder, name = plan.name;
  if (size_t slash = name.rfind('/'); slash != std::string::npos) {
    folder = name.substr(0, slash + 1);
    name.erase(0, slash + 1);
  }
  if (!isFolder(folder)) {
    char* here = g_get_current_dir();
    folder = here;
    g_free(here);
  }
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (save && !name.empty()) gtk_file_chooser_set_current_name(chooser, nameUtf8(name).c_str());

  fitScreen(dialog);
  Placement placement;
  GdkWindow* caller = placeAboveCaller(dialog, placement);
  Outcome outcome = Outcome::cancelled;
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    if (!chosen) {
      tell(dialog, "Only files on this computer can be chosen.");
      continue;
    }
    std::string path = layer->withExtension(plan, chosen);
    g_free(chosen);
    if (std::string why = check(r, plan, path); !why.empty()) {
      tell(dialog, why);
      continue;
    }
    if (plan.overwritePrompt && exists(path) && !replaceAgreed(dialog, path)) continue;
    DWORD index = r.nFilterIndex;
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i] == gtk_file_chooser_get_filter(chooser)) index = static_cast<DWORD>(i + 1);
    outcome = layer->deliver(r, path, index) ? Outcome::chosen : Outcome::failed;
    break;
  }
  gtk_widget_destroy(dialog);
  if (caller) g_object_unref(caller);
  drain();  // the window gone from the screen before the answer goes
  return outcome;
}
