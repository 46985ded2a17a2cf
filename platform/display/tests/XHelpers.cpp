// Talks to the X server directly for the display tests (beside the tests, since the X headers'
// macros clash with our names).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The window's title: the UTF-8 _NET_WM_NAME, else WM_NAME.
std::string NameOf(Display* d, Window w) {
  std::string out;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const Atom net = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  if (XGetWindowProperty(d, w, net, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
    out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return out;
  }
  char* got = nullptr;
  if (XFetchName(d, w, &got) && got) {
    out = got;
    XFree(got);
  }
  return out;
}

Window FindNamed(Display* d, Window w, const std::string& name) {
  if (NameOf(d, w) == name) return w;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = FindNamed(d, children[i], name);
    if (children) XFree(children);
  }
  return found;
}

// One connection per server, opened on first use and kept: opening and closing a display
// takes Xlib's global lock, which a box's forked child must not inherit. A connection to a
// server that has since gone is left open, since closing it would reach the dead server.
Display* Shared() {
  static std::string name;
  static Display* d = nullptr;
  const char* now = std::getenv("DISPLAY");
  if (!d || name != (now ? now : "")) {
    name = now ? now : "";
    d = XOpenDisplay(nullptr);
  }
  return d;
}

}  // namespace

// True when a window titled `utf8Name` exists on the screen.
bool XWindowExists(const std::string& utf8Name) {
  Display* d = Shared();
  return d && FindNamed(d, DefaultRootWindow(d), utf8Name) != 0;
}

// Presses and releases Return in the window titled `utf8Name`.
bool XPressReturn(const std::string& utf8Name) {
  Display* d = Shared();
  if (!d) return false;
  const Window w = FindNamed(d, DefaultRootWindow(d), utf8Name);
  if (w) {
    XKeyEvent e;
    std::memset(&e, 0, sizeof e);
    e.display = d;
    e.window = w;
    e.root = DefaultRootWindow(d);
    e.same_screen = True;
    e.keycode = XKeysymToKeycode(d, XK_Return);
    e.type = KeyPress;
    XSendEvent(d, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
    e.type = KeyRelease;
    XSendEvent(d, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XFlush(d);
  }
  return w != 0;
}

// Puts a window of another client inside `parent` (an X window id), filled with `rgb`, as a page
// helper's window sits inside ours; its id, or 0.
unsigned long XAddColouredChild(unsigned long parent, int x, int y, int w, int h, unsigned rgb) {
  Display* d = Shared();
  if (!d) return 0;
  const Window c = XCreateSimpleWindow(d, static_cast<Window>(parent), x, y, static_cast<unsigned>(w),
                                       static_cast<unsigned>(h), 0, 0, rgb);
  XMapRaised(d, c);
  XSync(d, False);
  return c;
}

// Asks where a window is that does not exist, as a request about a window that has just gone
// does; true when the program is still running after X's answer.
bool XAskAboutAGoneWindow() {
  Display* d = Shared();
  if (!d) return false;
  Window child = 0;
  int x = 0, y = 0;
  const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(d, gone);
  XTranslateCoordinates(d, gone, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XSync(d, False);
  return true;
}
