// zelk-webview: the page helper. One browser view in an undecorated GTK window that is placed as
// a child of the client's window, driven by the client over the socket pair it was started with
// (see WebViewWire.h). It asks the client before every navigation, makes no new windows, starts
// no downloads and hands no address to another program; the page's own content runs in the
// engine's sandboxed web process. It ends when its socket closes.
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/webview/WebViewWire.h"

namespace {

namespace wire = plat::webwire;

struct Helper {
  int fd = -1;
  Window parent = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  wire::Reader reader;
  std::map<std::int64_t, WebKitPolicyDecision*> pending;
  std::int64_t nextId = 1;
  // Our own form page for a POST: its about:blank needs no question.
  bool ownBlankPending = false;
  // ... and its load is no page of the client's.
  bool ownBlankLoading = false;
  bool placed = false;
};

Helper g;

void Send(const wire::Fields& fields) {
  const std::string frame = wire::Encode(fields);
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = send(g.fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      gtk_main_quit();
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void TraceLine(const std::string& text) { Send({"trace", text}); }

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FormDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The engine has no way to give a navigation a body; a form that submits itself makes the same
// request (a form-encoded POST) as a real navigation, so the page and its history see a POST.
std::string PostFormPage(const std::string& url, const std::string& body) {
  std::string html = "<!DOCTYPE html><html><body><form method=\"post\" enctype=\"application/x-www-form-urlencoded\" action=\"" +
                     HtmlEscape(url) + "\">";
  std::size_t start = 0;
  while (start <= body.size() && !body.empty()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      const std::string name = FormDecode(pair.substr(0, eq));
      const std::string value = eq == std::string::npos ? std::string() : FormDecode(pair.substr(eq + 1));
      html += "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" + HtmlEscape(value) + "\">";
    }
    start = end + 1;
  }
  html += "</form><script>document.forms[0].submit();</script></body></html>";
  return html;
}

void Place(int x, int y, int w, int h, bool shown) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  gtk_window_resize(GTK_WINDOW(g.window), w, h);
  gtk_window_move(GTK_WINDOW(g.window), x, y);
  if (GdkWindow* gw = gtk_widget_get_window(g.window)) gdk_window_move_resize(gw, x, y, w, h);
  if (shown) {
    gtk_widget_show_all(g.window);
    if (GdkWindow* gw = gtk_widget_get_window(g.window)) gdk_window_move_resize(gw, x, y, w, h);
  } else {
    gtk_widget_hide(g.window);
  }
}

void OnClickDone(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  int count = -1;
  if (value) {
    if (jsc_value_is_number(value)) count = jsc_value_to_int32(value);
    g_object_unref(value);
  }
  if (error) g_error_free(error);
  Send({"clicked", wire::Num(count)});
}

// Every link whose inner text is the text, in document order; the list is taken first because a
// click may change the page.
constexpr char kClickScript[] =
    "var all = Array.prototype.slice.call(document.links); var n = 0;"
    "for (var i = 0; i < all.length; i++) { if (all[i].innerText === text) { all[i].click(); n++; } }"
    "return n;";

void Handle(const wire::Fields& m) {
  const std::string& what = m[0];
  if (what == "load" && m.size() == 2) {
    webkit_web_view_load_uri(g.view, m[1].c_str());
  } else if (what == "post" && m.size() == 3) {
    g.ownBlankPending = true;
    g.ownBlankLoading = true;
    webkit_web_view_load_html(g.view, PostFormPage(m[1], m[2]).c_str(), "about:blank");
  } else if (what == "reload" && m.size() == 1) {
    webkit_web_view_reload_bypass_cache(g.view);
  } else if (what == "place" && m.size() == 6) {
    const auto x = wire::ParseNum(m[1]), y = wire::ParseNum(m[2]), w = wire::ParseNum(m[3]), h = wire::ParseNum(m[4]);
    if (x && y && w && h && *w <= 16384 && *h <= 16384 && *x > -16384 && *x < 16384 && *y > -16384 && *y < 16384) {
      Place(static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*w), static_cast<int>(*h), m[5] == "1");
    }
  } else if (what == "answer" && m.size() == 3) {
    const auto id = wire::ParseNum(m[1]);
    auto it = id ? g.pending.find(*id) : g.pending.end();
    if (it == g.pending.end()) return;
    WebKitPolicyDecision* decision = it->second;
    g.pending.erase(it);
    if (m[2] == "1") {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    g_object_unref(decision);
  } else if (what == "click" && m.size() == 2) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "text", g_variant_new_string(m[1].c_str()));
    webkit_web_view_call_async_javascript_function(g.view, kClickScript, -1, g_variant_builder_end(&args), nullptr,
                                                   nullptr, nullptr, OnClickDone, nullptr);
  }
}

gboolean OnSocket(gint fd, GIOCondition condition, gpointer) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      g.reader.Feed(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    gtk_main_quit();  // the client has gone
    return G_SOURCE_REMOVE;
  }
  while (auto m = g.reader.Next()) {
    if (!m->empty() && m->size() <= wire::kMaxFields && (*m)[0].size() < 16) Handle(*m);
  }
  if (g.reader.broken() || (condition & (G_IO_HUP | G_IO_ERR))) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // What the engine cannot show would become a download: never.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string url = uri ? uri : "";
  if (g.ownBlankPending && url == "about:blank" && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    g.ownBlankPending = false;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const std::int64_t id = g.nextId++;
  g.pending[id] = WEBKIT_POLICY_DECISION(g_object_ref(decision));
  Send({"decide", wire::Num(id), url, newWindow ? "1" : "0"});
  return TRUE;
}

GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  // A page's new window opens in this view instead (it has been allowed by then).
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (const char* uri = webkit_uri_request_get_uri(request)) webkit_web_view_load_uri(view, uri);
  return nullptr;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string url = uri ? uri : "";
  if (g.ownBlankLoading && url == "about:blank") {
    g.ownBlankLoading = false;
    return;
  }
  g.ownBlankLoading = false;
  Send({"loaded", url});
}

void OnTitle(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  Send({"title", title ? title : ""});
}

void OnDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
  TraceLine("a download was refused");
}

gboolean OnWebProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
  TraceLine("the page's web process ended");
  return FALSE;
}

// No window manager hands the keyboard to a window inside another program's: a click on the page
// takes it, and it goes back to the client's window when ours goes.
gboolean OnButtonPress(GtkWidget* widget, GdkEventButton*, gpointer) {
  if (GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(widget))) {
    GdkDisplay* display = gdk_window_get_display(gw);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  return FALSE;
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no "open in new window", "download", "inspect"
}

}  // namespace

// GTK and the engine keep their globals to the end; under the sanitizer build that is no leak of ours.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--fd") == 0) g.fd = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--parent") == 0) g.parent = static_cast<Window>(std::strtoull(argv[i + 1], nullptr, 10));
  }
  if (g.fd < 0 || g.parent == 0) {
    std::fprintf(stderr, "zelk-webview: started without --fd and --parent\n");
    return 2;
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "zelk-webview: no display\n");
    return 3;
  }

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownload), nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

  g.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_signal_connect(g.view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(g.view, "create", G_CALLBACK(OnCreate), nullptr);
  g_signal_connect(g.view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(g.view, "notify::title", G_CALLBACK(OnTitle), nullptr);
  g_signal_connect(g.view, "web-process-terminated", G_CALLBACK(OnWebProcessGone), nullptr);
  g_signal_connect(g.view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
  g_signal_connect(g.view, "button-press-event", G_CALLBACK(OnButtonPress), nullptr);

  g.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(g.window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(g.window), 10, 10);
  gtk_container_add(GTK_CONTAINER(g.window), GTK_WIDGET(g.view));
  gtk_widget_realize(g.window);
  // Before it is ever mapped, so no window manager takes it as a top-level window.
  GdkWindow* gdkWindow = gtk_widget_get_window(g.window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
  gdk_x11_display_error_trap_push(gdk_window_get_display(gdkWindow));
  XReparentWindow(display, GDK_WINDOW_XID(gdkWindow), g.parent, 0, 0);
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdk_window_get_display(gdkWindow)) != 0) {
    std::fprintf(stderr, "zelk-webview: the client's window is gone\n");
    return 4;
  }
  gtk_widget_show(GTK_WIDGET(g.view));

  g_unix_fd_add(g.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnSocket, nullptr);
  Send({"ready"});
  gtk_main();
  for (auto& [id, decision] : g.pending) {
    webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
  }
  return 0;
}
