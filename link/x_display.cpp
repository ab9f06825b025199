#include "x_display.h"

#include "book_trace.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Replies are owned by malloc.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

enum AtomIndex {
    A_WM_STATE,
    A_NET_WM_NAME,
    A_UTF8_STRING,
    A_WM_PROTOCOLS,
    A_WM_DELETE_WINDOW,
    A_NET_ACTIVE_WINDOW,
    A_NET_SUPPORTED,
    A_COUNT
};
const char* const kAtomNames[A_COUNT] = {"WM_STATE",         "_NET_WM_NAME",        "UTF8_STRING",   "WM_PROTOCOLS",
                                         "WM_DELETE_WINDOW", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED"};

constexpr int kMaxTitleBytes = 1023;
constexpr int kMaxTreeDepth = 32;
constexpr int kMaxEventsDrained = 1000;

struct PixelFormat {
    bool ok = false;
    bool msbFirst = false;
    int shift[3] = {16, 8, 0}; // red, green, blue
};

struct Display {
    xcb_connection_t* conn = nullptr;
    const xcb_setup_t* setup = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_atom_t atoms[A_COUNT] = {};
    bool xtest = false;
    // The pixel layout of the last image's depth and visual.
    std::uint8_t formatDepth = 0;
    xcb_visualid_t formatVisual = 0;
    PixelFormat format;
};

struct DisplayState {
    Display d;
    bool tried = false;
    std::uint32_t lastTryTick = 0;
    std::optional<std::string> name; // empty optional: DISPLAY
    int unexpectedErrors = 0;
    LinkWindow ownWindow = 0;
    // Grows with each connection opened (a run of clicks checks it was not replaced).
    std::uint64_t connectionCount = 0;
    // While a run of real clicks watches the board, it gets every event.
    std::function<void(const xcb_generic_event_t&)> eventSink;
};

DisplayState& State()
{
    static DisplayState s;
    return s;
}

void CloseDisplay(Display& d)
{
    if (d.conn) xcb_disconnect(d.conn);
    d = Display{};
}

bool OpenDisplay(DisplayState& s)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(s.name ? s.name->c_str() : nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    Display d;
    d.conn = c;
    d.setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(d.setup);
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    d.screen = it.data;
    xcb_intern_atom_cookie_t cookies[A_COUNT];
    for (int i = 0; i < A_COUNT; ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (int i = 0; i < A_COUNT; ++i) {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
        d.atoms[i] = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_test_id);
    d.xtest = ext && ext->present;
    s.d = d;
    ++s.connectionCount;
    return true;
}

// Errors and events nobody asked for: counted and freed.
void DrainEvents(Display& d)
{
    for (int i = 0; i < kMaxEventsDrained; ++i) {
        xcb_generic_event_t* e = xcb_poll_for_event(d.conn);
        if (!e) break;
        if (e->response_type == 0) ++State().unexpectedErrors;
        else if (State().eventSink) State().eventSink(*e);
        std::free(e);
    }
}

// The connection, or nullptr when there is no display.
Display* Dpy()
{
    DisplayState& s = State();
    if (s.d.conn && !xcb_connection_has_error(s.d.conn)) {
        DrainEvents(s.d);
        return &s.d;
    }
    if (s.d.conn) CloseDisplay(s.d);
    const std::uint32_t now = TickCount();
    if (s.tried && now - s.lastTryTick < 1000) return nullptr;
    s.tried = true;
    s.lastTryTick = now;
    return OpenDisplay(s) ? &s.d : nullptr;
}

// True when the checked request went through.
bool Check(Display& d, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* e = xcb_request_check(d.conn, cookie);
    if (!e) return true;
    std::free(e);
    return false;
}

bool InInt16(std::int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

Reply<xcb_get_property_reply_t> GetProperty(Display& d, LinkWindow w, xcb_atom_t prop, xcb_atom_t type,
                                            std::uint32_t longs)
{
    if (prop == XCB_ATOM_NONE) return nullptr;
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(d.conn, xcb_get_property(d.conn, 0, w, prop, type, 0, longs), nullptr));
}

// The atoms of a property of type ATOM.
std::vector<xcb_atom_t> AtomList(Display& d, LinkWindow w, xcb_atom_t prop)
{
    std::vector<xcb_atom_t> out;
    auto r = GetProperty(d, w, prop, XCB_ATOM_ATOM, 1024);
    if (!r || r->format != 32) return out;
    const auto* a = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    out.assign(a, a + xcb_get_property_value_length(r.get()) / 4);
    return out;
}

// Children from the top of the stacking order down.
std::vector<LinkWindow> Children(Display& d, LinkWindow w)
{
    std::vector<LinkWindow> out;
    Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(d.conn, xcb_query_tree(d.conn, w), nullptr));
    if (!r) return out;
    const xcb_window_t* c = xcb_query_tree_children(r.get());
    const int n = xcb_query_tree_children_length(r.get());
    out.assign(c, c + n);
    std::reverse(out.begin(), out.end());
    return out;
}

// Of windows, which hold WM_STATE (asked together).
std::vector<bool> HaveWmState(Display& d, const std::vector<LinkWindow>& windows)
{
    std::vector<bool> out(windows.size(), false);
    if (d.atoms[A_WM_STATE] == XCB_ATOM_NONE) return out;
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (LinkWindow w : windows)
        cookies.push_back(xcb_get_property(d.conn, 0, w, d.atoms[A_WM_STATE], XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(d.conn, cookies[i], nullptr));
        out[i] = r && r->type != XCB_ATOM_NONE;
    }
    return out;
}

// The client window inside a child of the root: the first window holding
// WM_STATE, breadth first and bounded; the child itself when none does
// (no window manager).
LinkWindow ClientWindowOf(Display& d, LinkWindow frame)
{
    constexpr std::size_t kMaxSearched = 256;
    std::vector<LinkWindow> level{frame};
    std::size_t searched = 0;
    for (int depth = 0; depth < 4 && !level.empty() && searched < kMaxSearched; ++depth) {
        const std::vector<bool> has = HaveWmState(d, level);
        for (std::size_t i = 0; i < level.size(); ++i)
            if (has[i]) return level[i];
        searched += level.size();
        std::vector<LinkWindow> next;
        for (LinkWindow w : level) {
            std::vector<LinkWindow> c = Children(d, w);
            next.insert(next.end(), c.begin(), c.end());
            if (next.size() > kMaxSearched) break;
        }
        level = std::move(next);
    }
    return frame;
}

// How the pixels of an image of this depth and visual are laid out; only
// 32-bit pixels of depth 24 or 32 with 8-bit colour masks are read.
PixelFormat FindFormat(Display& d, std::uint8_t depth, xcb_visualid_t visual)
{
    PixelFormat f;
    if (depth != 24 && depth != 32) return f;
    int bpp = 0;
    for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(d.setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) bpp = it.data->bits_per_pixel;
    if (bpp != 32) return f;
    std::uint32_t masks[3] = {0xFF0000u, 0xFF00u, 0xFFu};
    for (xcb_depth_iterator_t di = xcb_screen_allowed_depths_iterator(d.screen); di.rem; xcb_depth_next(&di))
        for (xcb_visualtype_iterator_t vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi))
            if (vi.data->visual_id == visual) {
                masks[0] = vi.data->red_mask;
                masks[1] = vi.data->green_mask;
                masks[2] = vi.data->blue_mask;
            }
    for (int i = 0; i < 3; ++i) {
        if (masks[i] == 0) return f;
        int s = 0;
        while (!((masks[i] >> s) & 1u)) ++s;
        if ((masks[i] >> s) != 0xFFu) return f;
        f.shift[i] = s;
    }
    f.msbFirst = d.setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    f.ok = true;
    return f;
}

const PixelFormat& FormatOf(Display& d, std::uint8_t depth, xcb_visualid_t visual)
{
    if (depth != d.formatDepth || visual != d.formatVisual) {
        d.format = FindFormat(d, depth, visual);
        d.formatDepth = depth;
        d.formatVisual = visual;
    }
    return d.format;
}

// One unreadable visual is reported once per run.
void TraceUnreadableVisual(int depth)
{
    static bool traced = false;
    if (traced) return;
    traced = true;
    const std::string line = "LinkReadImage: cannot read pixels of depth " + std::to_string(depth) + "\n";
    DebugTrace(line.c_str());
}

// Converts an image reply to 0x00RRGGBB values.
bool NormaliseImage(Display& d, const xcb_get_image_reply_t* r, int width, int height, std::uint32_t* out)
{
    const PixelFormat& f = FormatOf(d, r->depth, r->visual);
    if (!f.ok) {
        TraceUnreadableVisual(r->depth);
        return false;
    }
    const std::uint8_t* data = xcb_get_image_data(r);
    const std::size_t stride = static_cast<std::size_t>(width) * 4; // 32-bit pixels pad to 32 bits
    if (static_cast<std::size_t>(xcb_get_image_data_length(r)) < stride * static_cast<std::size_t>(height)) return false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * 4;
            const std::uint32_t v = f.msbFirst ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                                  std::uint32_t(p[2]) << 8 | p[3])
                                               : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                                                  std::uint32_t(p[1]) << 8 | p[0]);
            const std::uint32_t red = (v >> f.shift[0]) & 0xFF;
            const std::uint32_t green = (v >> f.shift[1]) & 0xFF;
            const std::uint32_t blue = (v >> f.shift[2]) & 0xFF;
            out[static_cast<std::size_t>(y) * width + x] = red << 16 | green << 8 | blue;
        }
    }
    return true;
}

xcb_get_image_cookie_t AskImage(Display& d, LinkWindow w, std::int64_t x, std::int64_t y, int width, int height)
{
    return xcb_get_image(d.conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                         static_cast<std::uint16_t>(height), ~0u);
}

} // namespace

// ---------------------------------------------------------------- connection

bool LinkDisplayAvailable() { return Dpy() != nullptr; }

void ResetLinkDisplay(const char* displayName)
{
    DisplayState& s = State();
    CloseDisplay(s.d);
    s.tried = false;
    if (displayName) s.name = displayName;
    else s.name.reset();
}

int LinkUnexpectedXErrors()
{
    if (Display* d = Dpy()) DrainEvents(*d);
    return State().unexpectedErrors;
}

void SetLinkOwnWindow(LinkWindow window) { State().ownWindow = window; }
LinkWindow LinkOwnWindow() { return State().ownWindow; }

LinkWindow LinkRootWindow()
{
    Display* d = Dpy();
    return d ? d->screen->root : 0;
}

// ---------------------------------------------------------------- window tree

std::vector<LinkWindow> LinkTopLevelWindows()
{
    std::vector<LinkWindow> out;
    Display* d = Dpy();
    if (!d) return out;
    const std::vector<LinkWindow> frames = Children(*d, d->screen->root);
    const std::vector<bool> has = HaveWmState(*d, frames);
    out.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) out.push_back(has[i] ? frames[i] : ClientWindowOf(*d, frames[i]));
    return out;
}

LinkWindow LinkTopLevelOf(LinkWindow window)
{
    Display* d = Dpy();
    if (!d || window == 0 || window == d->screen->root) return 0;
    // Walk up to the child of the root, remembering the way.
    std::vector<LinkWindow> chain{window};
    LinkWindow w = window;
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(d->conn, xcb_query_tree(d->conn, w), nullptr));
        if (!r) return 0;
        if (r->parent == d->screen->root || r->parent == XCB_WINDOW_NONE) break;
        w = r->parent;
        chain.push_back(w);
    }
    if (chain.back() == d->screen->root) return 0;
    // The client is the highest window of the chain holding WM_STATE; without
    // one, the root's child.
    std::vector<LinkWindow> top(chain.rbegin(), chain.rend());
    const std::vector<bool> has = HaveWmState(*d, top);
    for (std::size_t i = 0; i < top.size(); ++i)
        if (has[i]) return top[i];
    // The window manager's frame itself: its client is the top-level window.
    const LinkWindow client = ClientWindowOf(*d, top.front());
    return client;
}

std::vector<LinkWindow> LinkDescendants(LinkWindow window, int maxCount)
{
    std::vector<LinkWindow> out;
    Display* d = Dpy();
    if (!d) return out;
    // Depth first with an explicit stack (window, depth).
    std::vector<std::pair<LinkWindow, int>> stack;
    std::vector<LinkWindow> c = Children(*d, window);
    for (auto it = c.rbegin(); it != c.rend(); ++it) stack.emplace_back(*it, 1);
    while (!stack.empty() && static_cast<int>(out.size()) < maxCount) {
        auto [w, depth] = stack.back();
        stack.pop_back();
        out.push_back(w);
        if (depth >= kMaxTreeDepth) continue;
        c = Children(*d, w);
        for (auto it = c.rbegin(); it != c.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
    return out;
}

bool LinkWindowExists(LinkWindow window)
{
    Display* d = Dpy();
    if (!d || window == 0) return false;
    Reply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(d->conn, xcb_get_window_attributes(d->conn, window), nullptr));
    return r != nullptr;
}

bool LinkWindowViewable(LinkWindow window)
{
    Display* d = Dpy();
    if (!d || window == 0) return false;
    Reply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(d->conn, xcb_get_window_attributes(d->conn, window), nullptr));
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::string LinkWindowTitle(LinkWindow window)
{
    Display* d = Dpy();
    if (!d || window == 0) return {};
    constexpr std::uint32_t kLongs = (kMaxTitleBytes + 1) / 4;
    for (xcb_atom_t prop : {d->atoms[A_NET_WM_NAME], static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
        auto r = GetProperty(*d, window, prop, XCB_GET_PROPERTY_TYPE_ANY, kLongs);
        if (!r || r->type == XCB_ATOM_NONE || r->format != 8) continue;
        std::string text(static_cast<const char*>(xcb_get_property_value(r.get())),
                         static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
        if (text.size() > static_cast<std::size_t>(kMaxTitleBytes)) text.resize(kMaxTitleBytes);
        if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
        return text;
    }
    return {};
}

bool LinkWindowGeometry(LinkWindow window, LinkRect& out)
{
    Display* d = Dpy();
    if (!d || window == 0) return false;
    Reply<xcb_get_geometry_reply_t> r(xcb_get_geometry_reply(d->conn, xcb_get_geometry(d->conn, window), nullptr));
    if (!r) return false;
    out = {r->x, r->y, r->width, r->height};
    return true;
}

namespace {

// The window and its ancestors up to (not including) the root, found by
// walking up the tree; empty on failure.
std::vector<LinkWindow> AncestorChain(Display& d, LinkWindow window)
{
    std::vector<LinkWindow> chain;
    LinkWindow w = window;
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(d.conn, xcb_query_tree(d.conn, w), nullptr));
        if (!r) return {};
        chain.push_back(w);
        if (r->parent == d.screen->root) return chain;
        if (r->parent == XCB_WINDOW_NONE) return {};
        w = r->parent;
    }
    return {};
}

// The last chain asked for: the tree seldom changes between two scans, so
// the chain is checked (one round trip with the geometries) rather than
// walked again.
std::vector<LinkWindow>& CachedChain()
{
    static std::vector<LinkWindow> chain;
    return chain;
}

} // namespace

bool LinkVisibleArea(LinkWindow window, LinkRect& out)
{
    Display* d = Dpy();
    if (!d || window == 0) return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(d->conn, xcb_get_window_attributes(d->conn, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    std::vector<LinkWindow>& cached = CachedChain();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1 || cached.empty() || cached.front() != window) cached = AncestorChain(*d, window);
        if (cached.empty()) return false;
        const std::size_t n = cached.size();
        std::vector<xcb_query_tree_cookie_t> trees(n);
        std::vector<xcb_get_geometry_cookie_t> geometries(n);
        for (std::size_t i = 0; i < n; ++i) {
            trees[i] = xcb_query_tree(d->conn, cached[i]);
            geometries[i] = xcb_get_geometry(d->conn, cached[i]);
        }
        bool chainHolds = true;
        std::vector<Reply<xcb_get_geometry_reply_t>> g(n);
        for (std::size_t i = 0; i < n; ++i) {
            Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(d->conn, trees[i], nullptr));
            g[i].reset(xcb_get_geometry_reply(d->conn, geometries[i], nullptr));
            const LinkWindow parent = i + 1 < n ? cached[i + 1] : d->screen->root;
            if (!t || t->parent != parent || !g[i]) chainHolds = false;
        }
        if (!chainHolds) continue;
        // From the top down: each window's inside on the screen, cut by its ancestors' and the screen's.
        std::int64_t originX = 0, originY = 0;
        std::int64_t left = 0, top = 0, right = d->screen->width_in_pixels, bottom = d->screen->height_in_pixels;
        for (std::size_t k = n; k-- > 0;) {
            const xcb_get_geometry_reply_t& r = *g[k];
            originX += r.x + r.border_width;
            originY += r.y + r.border_width;
            left = std::max(left, originX);
            top = std::max(top, originY);
            right = std::min(right, originX + r.width);
            bottom = std::min(bottom, originY + r.height);
        }
        if (right <= left || bottom <= top) return false;
        out = {static_cast<std::int32_t>(left - originX), static_cast<std::int32_t>(top - originY),
               static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
        return true;
    }
    cached.clear();
    return false;
}

bool LinkTranslatePoint(LinkWindow from, LinkWindow to, LinkPoint in, LinkPoint& out)
{
    Display* d = Dpy();
    if (!d || from == 0 || to == 0 || !InInt16(in.x) || !InInt16(in.y)) return false;
    Reply<xcb_translate_coordinates_reply_t> r(xcb_translate_coordinates_reply(
        d->conn,
        xcb_translate_coordinates(d->conn, from, to, static_cast<std::int16_t>(in.x), static_cast<std::int16_t>(in.y)),
        nullptr));
    if (!r || !r->same_screen) return false;
    out = {r->dst_x, r->dst_y};
    return true;
}

LinkWindow LinkWindowAt(LinkPoint rootPoint, std::vector<LinkWindow>* path)
{
    if (path) path->clear();
    Display* d = Dpy();
    if (!d || !InInt16(rootPoint.x) || !InInt16(rootPoint.y)) return 0;
    const LinkWindow root = d->screen->root;
    LinkWindow w = root;
    std::int16_t x = static_cast<std::int16_t>(rootPoint.x);
    std::int16_t y = static_cast<std::int16_t>(rootPoint.y);
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        Reply<xcb_translate_coordinates_reply_t> r(
            xcb_translate_coordinates_reply(d->conn, xcb_translate_coordinates(d->conn, root, w, x, y), nullptr));
        if (!r) return 0;
        if (r->child == XCB_WINDOW_NONE) break;
        w = r->child;
        if (path) path->push_back(w);
    }
    return w;
}

bool LinkPointerPosition(LinkPoint& out)
{
    Display* d = Dpy();
    if (!d) return false;
    Reply<xcb_query_pointer_reply_t> r(
        xcb_query_pointer_reply(d->conn, xcb_query_pointer(d->conn, d->screen->root), nullptr));
    if (!r) return false;
    out = {r->root_x, r->root_y};
    return true;
}

LinkWindow LinkFindPopup(LinkWindow top)
{
    Display* d = Dpy();
    if (!d || top == 0) return 0;
    for (LinkWindow w : LinkTopLevelWindows()) {
        if (w == top) continue;
        auto r = GetProperty(*d, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) continue;
        if (*static_cast<const xcb_window_t*>(xcb_get_property_value(r.get())) != top) continue;
        if (LinkWindowViewable(w)) return w;
    }
    return 0;
}

bool LinkClosePopup(LinkWindow popup)
{
    Display* d = Dpy();
    if (!d || popup == 0 || d->atoms[A_WM_DELETE_WINDOW] == XCB_ATOM_NONE) return false;
    const std::vector<xcb_atom_t> protocols = AtomList(*d, popup, d->atoms[A_WM_PROTOCOLS]);
    if (std::find(protocols.begin(), protocols.end(), d->atoms[A_WM_DELETE_WINDOW]) == protocols.end()) return false;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = popup;
    ev.type = d->atoms[A_WM_PROTOCOLS];
    ev.data.data32[0] = d->atoms[A_WM_DELETE_WINDOW];
    ev.data.data32[1] = XCB_CURRENT_TIME;
    return Check(*d, xcb_send_event_checked(d->conn, 0, popup, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev)));
}

bool LinkRaiseWindow(LinkWindow top)
{
    Display* d = Dpy();
    if (!d || top == 0) return false;
    const std::vector<xcb_atom_t> supported = AtomList(*d, d->screen->root, d->atoms[A_NET_SUPPORTED]);
    if (d->atoms[A_NET_ACTIVE_WINDOW] != XCB_ATOM_NONE &&
        std::find(supported.begin(), supported.end(), d->atoms[A_NET_ACTIVE_WINDOW]) != supported.end()) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = top;
        ev.type = d->atoms[A_NET_ACTIVE_WINDOW];
        ev.data.data32[0] = 2; // asked for by a pager-like tool on the user's behalf
        ev.data.data32[1] = XCB_CURRENT_TIME;
        return Check(*d, xcb_send_event_checked(d->conn, 0, d->screen->root,
                                                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                                reinterpret_cast<const char*>(&ev)));
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    return Check(*d, xcb_configure_window_checked(d->conn, top, XCB_CONFIG_WINDOW_STACK_MODE, &above));
}

// ---------------------------------------------------------------- pixels

bool LinkReadBlockSignatures(LinkWindow window, const LinkPoint* points, int count, std::uint32_t* signatures)
{
    Display* d = Dpy();
    if (!d || window == 0 || count <= 0) return false;
    for (int i = 0; i < count; ++i)
        if (!InInt16(points[i].x) || !InInt16(points[i].y)) return false;
    std::vector<xcb_get_image_cookie_t> cookies(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) cookies[i] = AskImage(*d, window, points[i].x, points[i].y, kBlockWidth, kBlockHeight);
    bool ok = true;
    std::uint32_t pixels[kBlockWidth * kBlockHeight];
    for (int i = 0; i < count; ++i) {
        if (!ok) {
            xcb_discard_reply(d->conn, cookies[i].sequence);
            continue;
        }
        Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(d->conn, cookies[i], nullptr));
        if (!r || !NormaliseImage(*d, r.get(), kBlockWidth, kBlockHeight, pixels) ||
            !ImageBlockSignature(pixels, kBlockWidth, kBlockHeight, 0, 0, signatures[i]))
            ok = false;
    }
    return ok;
}

bool LinkReadImage(LinkWindow window, LinkRect rect, std::vector<std::uint32_t>& pixels)
{
    Display* d = Dpy();
    if (!d || window == 0 || rect.width <= 0 || rect.height <= 0 || rect.width > 0x7FFF || rect.height > 0x7FFF ||
        !InInt16(rect.x) || !InInt16(rect.y))
        return false;
    Reply<xcb_get_image_reply_t> r(
        xcb_get_image_reply(d->conn, AskImage(*d, window, rect.x, rect.y, rect.width, rect.height), nullptr));
    if (!r) return false;
    pixels.resize(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
    return NormaliseImage(*d, r.get(), rect.width, rect.height, pixels.data());
}

// ---------------------------------------------------------------- clicks

int LinkSyntheticClick(LinkWindow window, LinkPoint point, bool checked)
{
    Display* d = Dpy();
    if (!d || window == 0 || !InInt16(point.x) || !InInt16(point.y)) return 3;
    LinkPoint rootPoint{};
    if (!LinkTranslatePoint(window, d->screen->root, point, rootPoint)) rootPoint = point;
    int failed = 0;
    for (int step = 0; step < 2; ++step) {
        xcb_button_press_event_t ev{};
        ev.response_type = step == 0 ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        ev.detail = 1;
        ev.time = XCB_CURRENT_TIME;
        ev.root = d->screen->root;
        ev.event = window;
        ev.child = XCB_WINDOW_NONE;
        ev.root_x = static_cast<std::int16_t>(rootPoint.x);
        ev.root_y = static_cast<std::int16_t>(rootPoint.y);
        ev.event_x = static_cast<std::int16_t>(point.x);
        ev.event_y = static_cast<std::int16_t>(point.y);
        ev.state = step == 0 ? 0 : XCB_BUTTON_MASK_1;
        ev.same_screen = 1;
        // Event mask 0: the event goes to the client that created the window.
        if (checked) {
            if (!Check(*d, xcb_send_event_checked(d->conn, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                  reinterpret_cast<const char*>(&ev))))
                failed |= 1 << step;
        } else {
            xcb_send_event(d->conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        }
    }
    xcb_flush(d->conn);
    return failed;
}

const char* LinkClickEndText(LinkClickEnd end)
{
    switch (end) {
    case LinkClickEnd::Done: return "done";
    case LinkClickEnd::Unavailable: return "no display or no XTest";
    case LinkClickEnd::NotAtPoint: return "the pointer did not stay at the point";
    case LinkClickEnd::NotOverWindow: return "the point does not show the board";
    case LinkClickEnd::PointerBusy: return "another program holds the pointer";
    case LinkClickEnd::NotProcessed: return "the click was not seen through";
    case LinkClickEnd::RequestFailed: return "a request failed";
    case LinkClickEnd::BoardMoved: return "the board did not keep still around the click";
    case LinkClickEnd::Stopped: return "stopped";
    }
    return "?";
}

namespace {

constexpr std::uint16_t kAnyButtonMask = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 |
                                         XCB_KEY_BUT_MASK_BUTTON_3 | XCB_KEY_BUT_MASK_BUTTON_4 |
                                         XCB_KEY_BUT_MASK_BUTTON_5;

bool SamePoint(LinkPoint a, LinkPoint b) { return a.x == b.x && a.y == b.y; }

// Before each click the board's window has kept still this long; after a
// click held back, the client gets this long to answer it before the next.
constexpr int kStillMs = 3;
constexpr int kAnswerMs = 20;

// Asks for a grab of our own (no events asked for, nothing confined). It
// fails while another client's grab is active, passive grabs once they fire
// included, and while the pointer is frozen by a synchronous grab; the
// server then holds events back.
xcb_grab_pointer_cookie_t AskPointerGrab(Display& d)
{
    return xcb_grab_pointer(d.conn, 0, d.screen->root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                            XCB_NONE, XCB_CURRENT_TIME);
}

// The answer to AskPointerGrab: true when the grab was ours (it is let go at once).
bool PointerGrabbed(Display& d, xcb_grab_pointer_cookie_t cookie)
{
    Reply<xcb_grab_pointer_reply_t> r(xcb_grab_pointer_reply(d.conn, cookie, nullptr));
    if (!r || r->status != XCB_GRAB_STATUS_SUCCESS) return false;
    xcb_ungrab_pointer(d.conn, XCB_CURRENT_TIME);
    return true;
}

struct PointerState {
    LinkPoint at{};
    std::uint16_t mask = 0;
};

bool PointerReply(Display& d, xcb_query_pointer_cookie_t cookie, PointerState& out)
{
    Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(d.conn, cookie, nullptr));
    if (!r || !r->same_screen) return false;
    out.at = {r->root_x, r->root_y};
    out.mask = r->mask;
    return true;
}

// No button down and nobody holding the pointer (two requests, one round trip).
bool PointerIdle(Display& d)
{
    const xcb_query_pointer_cookie_t q = xcb_query_pointer(d.conn, d.screen->root);
    const xcb_grab_pointer_cookie_t g = AskPointerGrab(d);
    PointerState p;
    const bool noButton = PointerReply(d, q, p) && !(p.mask & kAnyButtonMask);
    const bool free = PointerGrabbed(d, g);
    xcb_flush(d.conn);
    return noButton && free;
}

// One XTest event (a motion is absolute, on the root window).
xcb_void_cookie_t Fake(Display& d, std::uint8_t type, std::uint8_t detail, LinkPoint p)
{
    return xcb_test_fake_input_checked(d.conn, type, detail, XCB_CURRENT_TIME, d.screen->root,
                                       static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), 0);
}

// The X server held for the object's life: no other client's request is
// handled meanwhile. Only our own requests and their replies are waited for
// inside, so it lasts a few round trips.
class ServerHold {
public:
    explicit ServerHold(Display& d) : m_d(d) { xcb_grab_server(d.conn); }
    ~ServerHold()
    {
        xcb_ungrab_server(m_d.conn);
        xcb_flush(m_d.conn);
    }
    ServerHold(const ServerHold&) = delete;
    ServerHold& operator=(const ServerHold&) = delete;

private:
    Display& m_d;
};

// Where the user's pointer was and where the run last put it.
struct PointerPlace {
    bool moved = false; // the run has moved the pointer
    LinkPoint user{};   // the user's place: where the pointer was before the run last moved it
    LinkPoint put{};    // where the pointer was right after the run's last motion
};

struct StepResult {
    LinkClickEnd end = LinkClickEnd::Done;
    bool moved = false;    // the pointer was moved
    bool heldBack = false; // another client held the pointer right after the press (a synchronous grab fired)
    LinkPoint rootPoint{}; // the point on the screen
    std::size_t pressMark = 0; // the board watch's count at the press
};

// Whether window (or one of its descendants) is what shows at rootPoint.
bool WindowShowsAt(LinkWindow window, LinkPoint rootPoint)
{
    std::vector<LinkWindow> path;
    LinkWindowAt(rootPoint, &path);
    return std::find(path.begin(), path.end(), window) != path.end();
}


// Watches the board's window and its ancestors on the link's connection
// for the length of a run of clicks: when any of them moves (or goes), and
// when the pointer comes back into the board as a grab ends. The events are
// taken in the order the server made them, so a move can be placed before
// or after the end of the grab that held a press back.
class BoardWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Event {
        bool moved = false;  // a window of the chain moved, was unmapped, reparented or destroyed
        bool ungrab = false; // the pointer entered the board as a grab ended
        Clock::time_point at;
    };

    BoardWatch(Display& d, LinkWindow board) : m_d(d), m_connection(State().connectionCount), m_board(board)
    {
        m_chain = AncestorChain(d, board);
        std::vector<xcb_get_geometry_cookie_t> cookies;
        for (LinkWindow w : m_chain) {
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                       (w == board ? static_cast<std::uint32_t>(XCB_EVENT_MASK_ENTER_WINDOW) : 0u);
            xcb_discard_reply(d.conn, xcb_change_window_attributes_checked(d.conn, w, XCB_CW_EVENT_MASK, &mask).sequence);
            cookies.push_back(xcb_get_geometry(d.conn, w));
        }
        for (xcb_get_geometry_cookie_t c : cookies) {
            Reply<xcb_get_geometry_reply_t> r(xcb_get_geometry_reply(d.conn, c, nullptr));
            m_places.push_back(r ? LinkPoint{r->x, r->y} : LinkPoint{INT32_MIN, INT32_MIN});
        }
        State().eventSink = [this](const xcb_generic_event_t& e) { Take(e); };
        DrainEvents(d);
    }
    ~BoardWatch()
    {
        State().eventSink = nullptr;
        // A wait that handled the program's events may have replaced the connection.
        if (State().connectionCount != m_connection || !m_d.conn || xcb_connection_has_error(m_d.conn)) return;
        DrainEvents(m_d);
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        for (LinkWindow w : m_chain)
            xcb_discard_reply(m_d.conn,
                              xcb_change_window_attributes_checked(m_d.conn, w, XCB_CW_EVENT_MASK, &none).sequence);
        xcb_flush(m_d.conn);
    }
    BoardWatch(const BoardWatch&) = delete;
    BoardWatch& operator=(const BoardWatch&) = delete;

    // The events read so far (those already received are taken first).
    std::size_t Count()
    {
        DrainEvents(m_d);
        return m_events.size();
    }
    // A press held back between marks [from, to) went to the board: the
    // board was entered as the grab ended before any window of the chain
    // moved; with no such entry seen (the grab was on the board itself),
    // nothing may have moved at all.
    bool HeldPressLanded(std::size_t from, std::size_t to) const
    {
        if (m_overflow) return false;
        for (std::size_t i = from; i < to && i < m_events.size(); ++i) {
            if (m_events[i].ungrab) return true;
            if (m_events[i].moved) return false;
        }
        return true;
    }
    bool MovedSince(std::size_t mark) const
    {
        for (std::size_t i = mark; i < m_events.size(); ++i)
            if (m_events[i].moved) return true;
        return m_overflow;
    }
    // How long the chain has been still (since the watch began when it never moved).
    Clock::duration StillFor() const
    {
        Clock::time_point last = m_started;
        for (const Event& e : m_events)
            if (e.moved) last = e.at;
        return Clock::now() - last;
    }

private:
    void Take(const xcb_generic_event_t& e)
    {
        if (e.response_type & 0x80) return; // sent by a client (a window manager's notice to its client)
        Event ev;
        ev.at = Clock::now();
        switch (e.response_type) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
            const auto it = std::find(m_chain.begin(), m_chain.end(), c.window);
            if (it == m_chain.end() || c.event != c.window) return;
            LinkPoint& place = m_places[static_cast<std::size_t>(it - m_chain.begin())];
            if (place.x == c.x && place.y == c.y) return; // restacked or resized in place
            place = {c.x, c.y};
            ev.moved = true;
            break;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
            ev.moved = true;
            break;
        case XCB_ENTER_NOTIFY: {
            const auto& n = reinterpret_cast<const xcb_enter_notify_event_t&>(e);
            if (n.event != m_board || n.mode != XCB_NOTIFY_MODE_UNGRAB) return;
            ev.ungrab = true;
            break;
        }
        default:
            return;
        }
        if (m_events.size() >= kMaxWatchedEvents) {
            m_overflow = true;
            return;
        }
        m_events.push_back(ev);
    }

    static constexpr std::size_t kMaxWatchedEvents = 4096;
    Display& m_d;
    std::uint64_t m_connection;
    LinkWindow m_board;
    std::vector<LinkWindow> m_chain;
    std::vector<LinkPoint> m_places;
    std::vector<Event> m_events;
    bool m_overflow = false;
    Clock::time_point m_started = Clock::now();
};

// The click was seen through: no button down and nobody holding the
// pointer. mark receives the watch's count taken before our own test grab
// is let go (that ending makes an entry of its own).
bool SeenThrough(Display& d, BoardWatch& watch, std::size_t& mark)
{
    const xcb_query_pointer_cookie_t q = xcb_query_pointer(d.conn, d.screen->root);
    const xcb_grab_pointer_cookie_t g = AskPointerGrab(d);
    PointerState p;
    const bool noButton = PointerReply(d, q, p) && !(p.mask & kAnyButtonMask);
    Reply<xcb_grab_pointer_reply_t> r(xcb_grab_pointer_reply(d.conn, g, nullptr));
    mark = watch.Count();
    const bool free = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    if (free) xcb_ungrab_pointer(d.conn, XCB_CURRENT_TIME);
    xcb_flush(d.conn);
    return noButton && free;
}

// The checks, the motion, the press and the release of one click, with the
// server held throughout.
StepResult ClickStep(Display& d, LinkWindow window, LinkPoint point, PointerPlace& place, BoardWatch& watch)
{
    StepResult step;
    ServerHold hold(d);
    // The pointer, the window and the point, asked for at once.
    const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(d.conn, d.screen->root);
    const xcb_grab_pointer_cookie_t grabCookie = AskPointerGrab(d);
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(d.conn, window);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(d.conn, window);
    const xcb_translate_coordinates_cookie_t pointCookie = xcb_translate_coordinates(
        d.conn, window, d.screen->root, static_cast<std::int16_t>(point.x), static_cast<std::int16_t>(point.y));
    PointerState before;
    const bool pointerKnown = PointerReply(d, pointerCookie, before);
    const bool free = PointerGrabbed(d, grabCookie);
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(d.conn, attributesCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(d.conn, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> translated(
        xcb_translate_coordinates_reply(d.conn, pointCookie, nullptr));
    if (!pointerKnown || !translated || !translated->same_screen) {
        step.end = LinkClickEnd::Unavailable;
        return step;
    }
    if ((before.mask & kAnyButtonMask) || !free) {
        step.end = LinkClickEnd::PointerBusy;
        return step;
    }
    step.rootPoint = {translated->dst_x, translated->dst_y};
    const LinkPoint p = step.rootPoint;
    if (p.x < 0 || p.y < 0 || p.x >= d.screen->width_in_pixels || p.y >= d.screen->height_in_pixels) {
        step.end = LinkClickEnd::Unavailable;
        return step;
    }
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || point.x < 0 || point.y < 0 ||
        point.x >= geometry->width || point.y >= geometry->height || !WindowShowsAt(window, p)) {
        step.end = LinkClickEnd::NotOverWindow;
        return step;
    }

    // The user's place is where the pointer is now, unless the run put it there.
    if (!place.moved || !SamePoint(before.at, place.put)) place.user = before.at;
    const xcb_void_cookie_t motion = Fake(d, XCB_MOTION_NOTIFY, 0, p);
    const xcb_query_pointer_cookie_t atCookie = xcb_query_pointer(d.conn, d.screen->root);
    const bool motionSent = Check(d, motion);
    PointerState at;
    const bool atKnown = PointerReply(d, atCookie, at);
    place.moved = true;
    place.put = atKnown ? at.at : p;
    step.moved = true;
    if (!motionSent) {
        step.end = LinkClickEnd::RequestFailed;
        return step;
    }
    if (!atKnown || !SamePoint(at.at, p) || (at.mask & kAnyButtonMask)) {
        step.end = LinkClickEnd::NotAtPoint;
        return step;
    }
    // The press and its release go together; then where the pointer is and
    // whether another client took hold of it on the press.
    step.pressMark = watch.Count();
    const xcb_void_cookie_t press = Fake(d, XCB_BUTTON_PRESS, 1, p);
    const xcb_void_cookie_t release = Fake(d, XCB_BUTTON_RELEASE, 1, p);
    const xcb_query_pointer_cookie_t afterCookie = xcb_query_pointer(d.conn, d.screen->root);
    const xcb_grab_pointer_cookie_t afterGrab = AskPointerGrab(d);
    const bool pressed = Check(d, press);
    const bool released = Check(d, release);
    PointerState after;
    const bool afterKnown = PointerReply(d, afterCookie, after);
    step.heldBack = !PointerGrabbed(d, afterGrab);
    if (!pressed || !released) {
        step.end = LinkClickEnd::RequestFailed;
        return step;
    }
    // Something moved the pointer under the press (a device of the machine
    // itself, whose input the server takes in between requests).
    if (!afterKnown || !SamePoint(after.at, p)) step.end = LinkClickEnd::NotAtPoint;
    return step;
}

// Puts the pointer back at the user's place, but only when nobody has moved
// it since the run put it where it is, no button is down and nobody holds
// it. False when the motion was refused.
bool PutPointerBack(Display& d, const PointerPlace& place)
{
    ServerHold hold(d);
    const xcb_query_pointer_cookie_t q = xcb_query_pointer(d.conn, d.screen->root);
    const xcb_grab_pointer_cookie_t g = AskPointerGrab(d);
    PointerState now;
    const bool known = PointerReply(d, q, now);
    const bool free = PointerGrabbed(d, g);
    const bool untouched = known && free && !(now.mask & kAnyButtonMask) && SamePoint(now.at, place.put);
    return !untouched || SamePoint(now.at, place.user) || Check(d, Fake(d, XCB_MOTION_NOTIFY, 0, place.user));
}

} // namespace

LinkClicksResult LinkRealClicks(LinkWindow window, const LinkPoint* points, int count, int stepMs,
                                const LinkClickWait& wait)
{
    LinkClicksResult result;
    Display* d = Dpy();
    if (!d || !d->xtest || window == 0 || count < 0) return result;
    for (int i = 0; i < count; ++i)
        if (!InInt16(points[i].x) || !InInt16(points[i].y)) return result;
    const std::uint64_t connection = State().connectionCount;
    // A wait that handles the program's events could let the connection be
    // replaced: the run then ends.
    auto connectionKept = [&] { return Dpy() == d && State().connectionCount == connection; };
    auto pause = [&](int ms) {
        if (wait) return wait(ms) && connectionKept();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    };
    // Asks check() again and again, a few ms apart, until it answers Done
    // or ms pass; returns its last answer (Stopped when the wait says so).
    auto confirm = [&](int ms, auto check) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const LinkClickEnd end = check();
            if (end == LinkClickEnd::Done || Clock::now() >= until) return end;
            if (!pause(2)) return LinkClickEnd::Stopped;
        }
    };
    auto idle = [&](LinkClickEnd otherwise) {
        return [&d, otherwise] { return PointerIdle(*d) ? LinkClickEnd::Done : otherwise; };
    };

    PointerPlace place;
    BoardWatch watch(*d, window);
    // After a click that a grab held back: when the client took it (the
    // grab ended) and the watch's count then.
    bool awaitAnswer = false;
    BoardWatch::Clock::time_point answerFrom = BoardWatch::Clock::now();
    std::size_t answerMark = 0;
    result.end = LinkClickEnd::Done;
    for (int i = 0; i < count; ++i) {
        // Nothing moves the pointer while the user holds a button or another program holds the pointer.
        result.end = confirm(stepMs, idle(LinkClickEnd::PointerBusy));
        if (result.end != LinkClickEnd::Done) break;
        // The board keeps still a moment before each click. After a click
        // held back, the client first gets a moment to answer it (its
        // window may move in answer): a press held back now would otherwise
        // meet a move already asked of the window manager.
        result.end = confirm(stepMs, [&] {
            watch.Count();
            const auto now = BoardWatch::Clock::now();
            const bool answered =
                !awaitAnswer || watch.MovedSince(answerMark) || now - answerFrom >= std::chrono::milliseconds(kAnswerMs);
            return answered && watch.StillFor() >= std::chrono::milliseconds(kStillMs) ? LinkClickEnd::Done
                                                                                       : LinkClickEnd::BoardMoved;
        });
        if (result.end != LinkClickEnd::Done) break;
        // A step that stopped before moving the pointer (the point does not
        // show the board, or the pointer became busy) is tried again.
        StepResult step;
        result.end = confirm(stepMs, [&] {
            step = ClickStep(*d, window, points[i], place, watch);
            const bool again = !step.moved && (step.end == LinkClickEnd::NotOverWindow ||
                                               step.end == LinkClickEnd::PointerBusy);
            return again ? step.end : LinkClickEnd::Done;
        });
        if (result.end == LinkClickEnd::Done) result.end = step.end;
        if (result.end != LinkClickEnd::Done) break;
        // Seen through: no button down and nobody holding the pointer.
        std::size_t seenMark = 0;
        result.end = confirm(stepMs, [&] {
            return SeenThrough(*d, watch, seenMark) ? LinkClickEnd::Done : LinkClickEnd::NotProcessed;
        });
        if (result.end != LinkClickEnd::Done) break;
        // A press held back is delivered where the window is when the grab
        // ends: it went to the board only when the board had not moved by then.
        if (step.heldBack && !watch.HeldPressLanded(step.pressMark, seenMark)) {
            result.end = LinkClickEnd::BoardMoved;
            break;
        }
        awaitAnswer = step.heldBack;
        answerFrom = BoardWatch::Clock::now();
        answerMark = seenMark;
        ++result.clicked;
    }
    if (place.moved && connectionKept()) {
        // The wait for an idle pointer handles the program's events too: the
        // pointer goes back only on the connection the run began on.
        confirm(stepMs, idle(LinkClickEnd::PointerBusy));
        if (connectionKept() && !PutPointerBack(*d, place) && result.end == LinkClickEnd::Done)
            result.end = LinkClickEnd::RequestFailed;
    }
    return result;
}
