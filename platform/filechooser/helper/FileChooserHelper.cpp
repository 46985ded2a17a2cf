// zelk-filechooser: the open-file dialog the client shows, in a process of its own. Arguments
// (UTF-8, the folder as the file system names it): --parent <X window id, 0: none> --title <text>
// --folder <path> --filter-name <text> --pattern <glob>. The chosen file's path is written to
// standard output. Exit status: 0 a file was chosen, 1 the player cancelled, 2 bad arguments,
// 3 no display.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/filechooser/helper/DialogSize.h"

namespace {

struct Args {
  unsigned long parent = 0;
  std::string title, folder, filterName, pattern;
};

bool Parse(int argc, char** argv, Args& a) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* key = argv[i];
    const char* value = argv[i + 1];
    if (std::strcmp(key, "--parent") == 0) {
      a.parent = std::strtoul(value, nullptr, 10);
    } else if (std::strcmp(key, "--title") == 0) {
      a.title = value;
    } else if (std::strcmp(key, "--folder") == 0) {
      a.folder = value;
    } else if (std::strcmp(key, "--filter-name") == 0) {
      a.filterName = value;
    } else if (std::strcmp(key, "--pattern") == 0) {
      a.pattern = value;
    } else {
      return false;
    }
  }
  return !a.pattern.empty();
}

plat::DialogSize g_workArea;

// The work area of the monitor the client is on (or the primary one).
plat::DialogSize WorkArea(GdkWindow* owner) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = owner ? gdk_display_get_monitor_at_window(display, owner) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

// Once on the screen, the dialog takes the keyboard, so that Escape and Enter reach it at once.
gboolean OnMapped(GtkWidget* dialog, GdkEvent*, gpointer) {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(dialog), &width, &height);
  const plat::DialogSize fit = plat::FitDialogToWorkArea({width, height}, g_workArea);
  if (fit.width != width || fit.height != height) gtk_window_resize(GTK_WINDOW(dialog), fit.width, fit.height);
  gtk_window_present_with_time(GTK_WINDOW(dialog), GDK_CURRENT_TIME);
  return FALSE;
}

}  // namespace

// GTK keeps its globals to the end; under the sanitizer build that is no leak of ours.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  Args a;
  if (!Parse(argc, argv, a)) {
    std::fprintf(stderr, "zelk-filechooser: --pattern is needed, with --parent, --title, --folder, --filter-name\n");
    return 2;
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "zelk-filechooser: no display\n");
    return 3;
  }
  // GTK reads UTF-8; the project's narrow literals are GBK.
  const char* cancel = reinterpret_cast<const char*>(u8"取消");
  const char* open = reinterpret_cast<const char*>(u8"打开");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(a.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, cancel,
                                                  GTK_RESPONSE_CANCEL, open, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, a.filterName.empty() ? a.pattern.c_str() : a.filterName.c_str());
  gtk_file_filter_add_pattern(filter, a.pattern.c_str());
  gtk_file_chooser_add_filter(chooser, filter);
  // The client makes the folder or names its nearest parent; the check keeps a vanished one
  // from failing the call.
  if (!a.folder.empty() && g_file_test(a.folder.c_str(), G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, a.folder.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "map-event", G_CALLBACK(OnMapped), nullptr);
  gtk_widget_realize(dialog);
  GdkWindow* owner = nullptr;
  if (a.parent != 0) {
    // Over the client's window, as its own dialog: the window manager keeps it above and with it.
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    owner = gdk_x11_window_foreign_new_for_display(display, a.parent);
    if (owner != nullptr) gdk_window_set_transient_for(gtk_widget_get_window(dialog), owner);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  // The chooser grows to its remembered or its own default size as it maps, which can be more
  // than a small screen has: the work area bounds it, and once mapped it is brought to the fit.
  g_workArea = WorkArea(owner);
  if (g_workArea.width > 0 && g_workArea.height > 0) {
    GdkGeometry most{};
    most.max_width = g_workArea.width;
    most.max_height = g_workArea.height;
    gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &most, GDK_HINT_MAX_SIZE);
  }
  const plat::DialogSize fit = plat::FitDialogToWorkArea({}, g_workArea);
  gtk_window_set_default_size(GTK_WINDOW(dialog), fit.width, fit.height);
  int status = 1;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
      std::fputs(file, stdout);
      std::fflush(stdout);
      g_free(file);
      status = 0;
    }
  }
  gtk_widget_destroy(dialog);
  return status;
}
