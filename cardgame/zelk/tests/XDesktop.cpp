// The desktop side of the whole-program display tests, in Xlib and XTest: finding the client's
// window, real pointer and key input, the window manager's close, and the clipboard as another
// program sees it. Kept apart from the tests because the X headers' macros clash with our names.
#include "cardgame/zelk/tests/XDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace xdesk {
namespace {

// Drives and inspects the X desktop over one shared connection, which D() opens on demand and
// Close drops. Input functions send XTest events, flush them and then sleep, so the client has
// some time to react before the caller goes on. Window lookups give out plain ids, which Activate,
// Iconic and CloseByWindowManager take back. Clipboard writing runs on a second connection with
// its own thread, so a test can read back through the first what it has just written. With no
// display, calls return false or zero, or do nothing.
Display* g_display = nullptr;

// One connection for input and reading; opened on first use for the DISPLAY in force.
// Windows of the program (its page helper, menus) can go between listing and asking about them;
// Xlib's default handler would end the test there. Such a window simply is not found.
int IgnoreGoneWindow(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadMatch || e->error_code == BadDrawable) return 0;
  // Other errors are printed but do not end the run either; the failed call reports to its caller
  // in its own way.
  std::fprintf(stderr, "X error %d (request %d)\n", e->error_code, e->request_code);
  return 0;
}

// A failed open leaves the pointer null, so the next call tries again. Xlib keeps one error
// handler for the whole process, so the handler set here also covers the clipboard owner's
// connection.
Display* D() {
  if (!g_display) {
    g_display = XOpenDisplay(nullptr);
    if (g_display) XSetErrorHandler(IgnoreGoneWindow);
  }
  return g_display;
}

void Settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Either half of WM_CLASS may match, the instance name or the class name. Xlib allocates both
// strings, so they are compared first and then freed one by one.
bool IsClass(Display* d, Window w, const std::string& name) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return false;
  const bool same = (hint.res_name && name == hint.res_name) || (hint.res_class && name == hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return same;
}

// Waits (bounded) for an event of `type` on `d`, reading the connection's socket.
bool WaitEvent(Display* d, int type, XEvent* out, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Events of other types are taken off the queue and dropped. XPending comes before poll because
  // an event may already sit in Xlib's own queue, where the socket would no longer show it; the 20
  // ms slices keep the deadline checked.
  while (std::chrono::steady_clock::now() < end) {
    while (XPending(d)) {
      XNextEvent(d, out);
      if (out->type == type) return true;
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 20);
  }
  return false;
}

// The clipboard owner: a connection and a window of its own, served on a thread until another
// program takes the selection or the owner is replaced.
class Owner {
 public:
  // Returns true only once the server confirms the ownership. The text is set before the thread
  // starts and changes only after Stop has joined it, so it needs no lock.
  bool Start(const std::string& utf8) {
    Stop();
    d_ = XOpenDisplay(nullptr);
    if (!d_) return false;
    text_ = utf8;
    // A selection is owned by a window, so this one exists only for that and is never mapped.
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
    XSetSelectionOwner(d_, clipboard, w_, CurrentTime);
    XSync(d_, False);
    // XSetSelectionOwner reports no result, so the server is asked who owns the selection now.
    if (XGetSelectionOwner(d_, clipboard) != w_) {
      XCloseDisplay(d_);
      d_ = nullptr;
      return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
  }
  // The join must come before the close, since Serve uses the connection until it returns. A
  // thread that already ended on SelectionClear is still joinable and is collected here too.
  // Closing the connection destroys the window, and the selection goes with it.
  void Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    if (d_) XCloseDisplay(d_);
    d_ = nullptr;
  }
  ~Owner() { Stop(); }

 private:
  void Serve() {
    const Atom targets = XInternAtom(d_, "TARGETS", False), utf8 = XInternAtom(d_, "UTF8_STRING", False);
    while (!stop_) {
      if (!XPending(d_)) {
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        poll(&p, 1, 20);
        continue;
      }
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == SelectionClear) return;
      if (e.type != SelectionRequest) continue;
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.display = r.display;
      reply.requestor = r.requestor;
      reply.selection = r.selection;
      reply.target = r.target;
      reply.time = r.time;
      // Old-style requestors may leave the property empty; by convention the target's name then
      // serves as the property.
      reply.property = r.property ? r.property : r.target;
      if (r.target == targets) {
        // Xlib takes format 32 data as an array of long-sized items, which Atom is, even where a
        // long has 64 bits.
        const Atom offered[] = {targets, utf8, XA_STRING};
        XChangeProperty(d_, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
      } else if (r.target == utf8 || r.target == XA_STRING) {
        XChangeProperty(d_, r.requestor, reply.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
      } else {
        // An empty property tells the requestor that the target is refused; without a reply it
        // would wait in vain.
        reply.property = None;
      }
      // The notification goes out after the property is written, because the requestor reads the
      // property as soon as it arrives.
      XSendEvent(d_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XFlush(d_);
    }
  }

  Display* d_ = nullptr;
  Window w_ = 0;
  std::string text_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Being a static, the owner is destroyed at program exit, and its destructor joins a thread that
// is still serving.
Owner& TheOwner() {
  static Owner owner;
  return owner;
}

}  // namespace

bool Open() { return D() != nullptr; }

// A later call may open a fresh connection, which follows the DISPLAY set at that time.
void Close() {
  TheOwner().Stop();
  if (g_display) XCloseDisplay(g_display);
  g_display = nullptr;
}

// Under a window manager a top-level window sits inside the manager's frame: the class is looked
// for on the root's children and, a level or two down, inside them.
Window FindClassIn(Display* d, Window w, const std::string& className, int depth) {
  // The window itself is tested before its children. Depth 0 tests it alone; FindWindow's depth of
  // 2 reaches a top-level window, its children and its grandchildren.
  if (IsClass(d, w, className)) return w;
  if (depth == 0) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = FindClassIn(d, children[i], className, depth - 1);
    if (children) XFree(children);
  }
  return found;
}

// Of all viewable matches the largest wins, so a 200x100 menu (20000) loses to a 1024x768 main
// window (786432). On equal areas the first one listed stays. `rect` is untouched when nothing is
// found.
bool FindWindow(const std::string& className, Rect* rect) {
  Display* d = D();
  if (!d) return false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  long bestArea = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes top;
      if (!XGetWindowAttributes(d, children[i], &top) || top.map_state != IsViewable) continue;
      const Window w = FindClassIn(d, children[i], className, 2);
      XWindowAttributes a;
      if (!w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) continue;
      const long area = static_cast<long>(a.width) * a.height;
      if (area <= bestArea) continue;
      int x = 0, y = 0, fx = 0, fy = 0;
      Window child = 0;
      // The attributes give a position relative to the parent, which may be the manager's frame,
      // so the origin is translated to root coordinates.
      if (!XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child)) continue;
      if (!XTranslateCoordinates(d, children[i], root, 0, 0, &fx, &fy, &child)) continue;
      bestArea = area;
      *rect = Rect{static_cast<unsigned long>(w), x, y, a.width, a.height, {}};
      // Without a window manager the top-level window is the match itself, and frame and window
      // share one id. The border counts on both sides: 800 wide with a border of 1 gives 802.
      rect->frame = Frame{static_cast<unsigned long>(children[i]), fx, fy, top.width + 2 * top.border_width,
                         top.height + 2 * top.border_width};
      found = true;
    }
    if (children) XFree(children);
  }
  return found;
}

// A window manager that follows the EWMH convention sets this property on the root window; its
// presence is the whole test.
bool Managed() {
  Display* d = D();
  if (!d) return false;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const bool yes = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                      &after, &data) == Success &&
                   data && count == 1;
  if (data) XFree(data);
  return yes;
}

bool WorkArea(Rect* area) {
  Display* d = D();
  if (!d) return false;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom prop = XInternAtom(d, "_NET_WORKAREA", False);
  bool ok = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), prop, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && count >= 4) {
    // Format 32 data comes back as longs. The property holds x, y, width and height per virtual
    // desktop, and the first four belong to the first desktop.
    const long* v = reinterpret_cast<const long*>(data);
    *area = Rect{0, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]), {}};
    ok = true;
  }
  if (data) XFree(data);
  return ok;
}

// The window is not destroyed here; it lasts until the shared connection closes.
unsigned long TopPanel(int height) {
  Display* d = D();
  if (!d) return 0;
  const int width = DisplayWidth(d, DefaultScreen(d));
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, 0x202020);
  const Atom windowType = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False),
             dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False),
             strut = XInternAtom(d, "_NET_WM_STRUT", False), strutPartial = XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False);
  XChangeProperty(d, w, windowType, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
  // The order is left, right, top, bottom, then a start and end for each edge. A height of 30 on a
  // screen 1024 wide reserves 30 at the top, from x 0 to 1023. The older strut property below
  // takes just the first four.
  const long s[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
  XChangeProperty(d, w, strutPartial, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(s), 12);
  XChangeProperty(d, w, strut, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(s), 4);
  // Mapped last, so that the manager finds the type and struts already set when it places the
  // window.
  XMapWindow(d, w);
  XFlush(d);
  return static_cast<unsigned long>(w);
}

void Activate(unsigned long window) {
  Display* d = D();
  if (!d) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(window);
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager or task bar
  e.xclient.data.l[1] = CurrentTime;
  // The request goes to the root with the substructure masks, which is where a window manager
  // listens; with none running, nothing happens.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
  Settle(100);
}

// WM_STATE is kept by the window manager, so a window without the property counts as not iconic.
bool Iconic(unsigned long window) {
  Display* d = D();
  if (!d) return false;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom state = XInternAtom(d, "WM_STATE", False);
  bool iconic = false;
  if (XGetWindowProperty(d, static_cast<Window>(window), state, 0, 2, False, state, &type, &format, &count, &after,
                         &data) == Success &&
      data && count >= 1)
    iconic = reinterpret_cast<const long*>(data)[0] == IconicState;
  if (data) XFree(data);
  return iconic;
}

std::uint32_t Pixel(int x, int y) {
  Display* d = D();
  if (!d) return 0;
  // Reading the root gives what is visible on screen there, whichever window drew it. A point off
  // the screen yields no image and so 0, the same value as black.
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const std::uint32_t rgb = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return rgb;
}

void MoveTo(int x, int y) {
  if (Display* d = D()) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    Settle(30);
  }
}

void Button(int button, bool down) {
  if (Display* d = D()) {
    XTestFakeButtonEvent(d, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XFlush(d);
    Settle(30);
  }
}

void Click(int x, int y) {
  MoveTo(x, y);
  Button(1, true);
  Button(1, false);
  Settle(100);
}

void Drag(int fromX, int fromY, int toX, int toY, int steps) {
  MoveTo(fromX, fromY);
  Button(1, true);
  // Multiplying before dividing keeps the last step exactly on the target: from 10 to 20 in 4
  // steps gives 12, 15, 17, 20. With `steps` at 0 the button goes down and up at the start point.
  for (int i = 1; i <= steps; ++i) MoveTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
  Button(1, false);
  Settle(100);
}

void Key(const char* keysym, bool down) {
  Display* d = D();
  if (!d) return;
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
  // Code 0 means that no key of the current keyboard map carries the keysym, so nothing is sent.
  if (code == 0) return;
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  XFlush(d);
  Settle(30);
}

void Chord(const char* modifier, const char* keysym) {
  Key(modifier, true);
  Key(keysym, true);
  Key(keysym, false);
  Key(modifier, false);
  Settle(100);
}

void Type(const std::string& ascii) {
  for (char c : ascii) {
    const char name[2] = {c, 0};
    // Letters and digits are their own keysym names, while the space has to be spelled out.
    const char* sym = c == ' ' ? "space" : name;
    Key(sym, true);
    Key(sym, false);
  }
  Settle(100);
}

// The message goes straight to the given window, so it must be the client's own and not the
// manager's frame. It only asks: the client runs its usual close handling and decides.
void CloseByWindowManager(unsigned long window) {
  Display* d = D();
  if (!d) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(window);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, static_cast<Window>(window), False, NoEventMask, &e);
  XFlush(d);
  Settle(100);
}

bool ReadClipboard(std::string* utf8, int timeoutMs) {
  Display* d = D();
  if (!d) return false;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), target = XInternAtom(d, "UTF8_STRING", False),
             property = XInternAtom(d, "XDESK_CLIP", False);
  XConvertSelection(d, clipboard, target, property, w, CurrentTime);
  XFlush(d);
  XEvent e;
  bool ok = false;
  // An empty property means that there is no owner or that it refused UTF8_STRING; `utf8` then
  // keeps its old value, as it does on a timeout.
  if (WaitEvent(d, SelectionNotify, &e, timeoutMs) && e.xselection.property != None) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4 MiB is read. True deletes the property once it
    // has been read whole.
    if (XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success) {
      utf8->assign(reinterpret_cast<char*>(data), count);
      ok = true;
    }
    if (data) XFree(data);
  }
  XDestroyWindow(d, w);
  XFlush(d);
  return ok;
}

// The text stays available until another program takes the clipboard, the next write replaces it,
// or Close stops the owner.
bool WriteClipboard(const std::string& utf8) { return TheOwner().Start(utf8); }

}  // namespace xdesk
