// linkclient: a small xiangqi client window for the link's tests and its
// benchmark. It draws a board with piece pictures in a child window of its
// top-level window, plays one side itself (seeded random legal moves, or a
// script) and takes the other side's moves by clicks: select a piece, then
// its destination.
//
//   linkclient [--title TEXT] [--cell N] [--bottom red|black] [--offset X,Y]
//              [--pos X,Y] [--play red|black|both|none] [--seed N]
//              [--script m1,m2,...] [--think MS] [--fen FEN] [--buttons]
//              [--ignore-synthetic] [--hop DX] [--jiggle MS,DX] [--log-presses]
//   linkclient --logger W,H [--title TEXT] [--pos X,Y] [--override] [--log-motion]
//   linkclient --wander X,Y,W,H [--period MS] [--seed N]
//
// The top-level window has WM_CLASS "KovLinkClient"; its place (--pos) is
// given to a window manager as the user's choice. --play defaults to the
// side shown at the top. --buttons adds the "开始" and "加入" buttons and puts
// a status word after the title: "空闲" (idle) until "加入" is clicked, then
// "等候" (waiting) with "开始" enabled; "开始" starts a game ("对局").
// --ignore-synthetic drops sent (synthetic) button events, as many
// toolkits do. --hop moves the top-level window DX pixels to the side each
// time a click selects a piece (right, then back left), as a window that
// moves between the two clicks of a move; --jiggle moves it DX pixels right
// and back left again and again, every MS ms. Both keep the board's place on
// the screen as the client's own (static gravity), so that a window
// manager moves it by exactly DX. --log-presses writes down every press of
// the left button on the board, wherever it lands, before the game takes it.
// --logger makes a plain window of W x H pixels instead, which only writes
// down the clicks it gets (a window the link must never click);
// --override puts it out of a window manager's hands, above the others;
// --log-motion writes down the pointer's motions over it as well.
// --wander makes no window: it moves the pointer (XTest motions, as a mouse
// does) to a new place inside the rectangle every MS ms (10 by default).
//
// Commands on stdin, one a line:
//   move ICCS | new [FEN] | bottom red|black | flip | play red|black|both|none
//   popup [nodelete] | button start|join on|off | title TEXT | word TEXT
//   hide | show | cover | uncover | size W H | place X Y | sync | quit
// (size and place ask for the top-level window's size and place)
// Lines on stdout:
//   ready top=T board=B start=S join=J cell=C origin=X,Y offset=X,Y
//   new FEN | move ICCS FEN (click|self|command) | over | clicked start|join
//   popup ID | popup closed | ignored synthetic | sync | error TEXT
//   shown (the window's first picture is up)
//   logged press|release X,Y (the logger's clicks, in window coordinates)
//   motion X,Y (the logger's, with --log-motion)
//   offboard press X,Y (a press on the client's window outside its board)
//   stray press X,Y (a press on the board away from every point)
//   pressed X,Y (with --log-presses: a press on the board, in its coordinates)
//   hopped X (the top-level window's place after a hop)
//   wandering (the wanderer's first motion is done)
#include "board.h"
#include "movegen.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- options

struct Options {
    std::string title = "KovLinkClient";
    int cell = 40;
    int bottom = 0; // side shown at the bottom: 0 red, 1 black
    int offsetX = 24;
    int offsetY = 48;
    int posX = 0;
    int posY = 0;
    int play = -2; // 0 red, 1 black, 2 both, -1 none, -2 the top side
    unsigned seed = 1;
    std::vector<std::string> script;
    int thinkMs = 50;
    std::string fen = StartFen;
    bool buttons = false;
    bool ignoreSynthetic = false;
    int loggerWidth = 0; // a logger window when not 0
    int loggerHeight = 0;
    bool overrideRedirect = false;
    bool logMotion = false;
    bool logPresses = false;
    int hop = 0;
    int jiggleMs = 0;
    int jiggle = 0;
    bool wander = false;
    int wanderX = 0, wanderY = 0, wanderW = 0, wanderH = 0;
    int periodMs = 10;
};

bool ParsePair(const char* text, int& a, int& b) { return std::sscanf(text, "%d,%d", &a, &b) == 2; }

int ParseSide(const std::string& s)
{
    if (s == "red") return 0;
    if (s == "black") return 1;
    if (s == "both") return 2;
    if (s == "none") return -1;
    return -3;
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) if (!item.empty()) out.push_back(item);
    return out;
}

bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto need = [&] {
            if (!v) std::fprintf(stderr, "linkclient: %s needs a value\n", a.c_str());
            return v != nullptr;
        };
        if (a == "--ignore-synthetic") o.ignoreSynthetic = true;
        else if (a == "--buttons") o.buttons = true;
        else if (a == "--override") o.overrideRedirect = true;
        else if (a == "--log-motion") o.logMotion = true;
        else if (a == "--log-presses") o.logPresses = true;
        else if (!need()) return false;
        else if (a == "--title") o.title = v, ++i;
        else if (a == "--cell") o.cell = std::atoi(v), ++i;
        else if (a == "--bottom") o.bottom = ParseSide(v), ++i;
        else if (a == "--offset") { if (!ParsePair(v, o.offsetX, o.offsetY)) return false; ++i; }
        else if (a == "--pos") { if (!ParsePair(v, o.posX, o.posY)) return false; ++i; }
        else if (a == "--play") o.play = ParseSide(v), ++i;
        else if (a == "--seed") o.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10)), ++i;
        else if (a == "--script") o.script = SplitList(v), ++i;
        else if (a == "--think") o.thinkMs = std::max(0, std::atoi(v)), ++i;
        else if (a == "--fen") o.fen = v, ++i;
        else if (a == "--hop") o.hop = std::atoi(v), ++i;
        else if (a == "--jiggle") { if (!ParsePair(v, o.jiggleMs, o.jiggle) || o.jiggleMs < 1) return false; ++i; }
        else if (a == "--period") o.periodMs = std::max(1, std::atoi(v)), ++i;
        else if (a == "--wander") {
            if (std::sscanf(v, "%d,%d,%d,%d", &o.wanderX, &o.wanderY, &o.wanderW, &o.wanderH) != 4 || o.wanderW < 1 ||
                o.wanderH < 1)
                return false;
            o.wander = true;
            ++i;
        }
        else if (a == "--logger") {
            if (!ParsePair(v, o.loggerWidth, o.loggerHeight) || o.loggerWidth < 1 || o.loggerHeight < 1 ||
                o.loggerWidth > 4000 || o.loggerHeight > 4000)
                return false;
            ++i;
        }
        else {
            std::fprintf(stderr, "linkclient: unknown option %s\n", a.c_str());
            return false;
        }
    }
    if (o.cell < 16 || o.cell > 80) {
        std::fprintf(stderr, "linkclient: --cell must be 16..80\n");
        return false;
    }
    if (o.bottom != 0 && o.bottom != 1) return false;
    if (o.play < -2) return false;
    if (o.play == -2) o.play = 1 - o.bottom;
    return true;
}

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- pictures

// 5 x 7 letters of the piece kinds "KABNRCP", one row a byte (bit 4 left).
const std::uint8_t kGlyphs[7][7] = {
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, // K
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, // B
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}, // N
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // R
    {0x0F, 0x10, 0x10, 0x10, 0x10, 0x10, 0x0F}, // C
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, // P
};

constexpr std::uint32_t Rgb(int r, int g, int b)
{
    return static_cast<std::uint32_t>(std::clamp(r, 0, 255) << 16 | std::clamp(g, 0, 255) << 8 | std::clamp(b, 0, 255));
}

constexpr std::uint32_t kWood = Rgb(222, 184, 135);
constexpr std::uint32_t kLine = Rgb(70, 45, 20);
constexpr std::uint32_t kLastMoveMark = Rgb(30, 60, 200);
constexpr std::uint32_t kSelectMark = Rgb(20, 150, 40);

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB
    void Put(int x, int y, std::uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<std::size_t>(y) * width + x] = c;
    }
    void HLine(int x0, int x1, int y, std::uint32_t c) { for (int x = x0; x <= x1; ++x) Put(x, y, c); }
    void VLine(int x, int y0, int y1, std::uint32_t c) { for (int y = y0; y <= y1; ++y) Put(x, y, c); }
    void Line(int x0, int y0, int x1, int y1, std::uint32_t c)
    {
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; ++i) Put(x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n, c);
    }
};

// A piece: a shaded disc whose colour changes from pixel to pixel (so a
// block matches only at its own place), a ring, and the kind's letter.
// Everything is placed relative to the point (cx, cy), so one kind looks
// the same on every point.
void DrawPiece(Canvas& cv, int cx, int cy, int cell, int letterIndex)
{
    const bool red = letterIndex < 7;
    const int kind = letterIndex % 7;
    const double radius = cell * 0.45;
    const int r = static_cast<int>(std::ceil(radius));
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const double d = std::sqrt(double(dx * dx + dy * dy));
            if (d > radius) continue;
            const double shade = 1.0 - 0.30 * (d / radius) * (d / radius) + 0.08 * dx / radius - 0.05 * dy / radius;
            const int base = red ? 236 : 206;
            std::uint32_t c = Rgb(static_cast<int>(base * shade) + kind * 2, static_cast<int>((red ? 214 : 212) * shade),
                                  static_cast<int>((red ? 170 : 222) * shade) - kind * 3);
            if (d > radius - 2.0) c = red ? Rgb(150, 20, 20) : Rgb(30, 30, 30);
            cv.Put(cx + dx, cy + dy, c);
        }
    const int scale = std::max(1, cell / 20);
    const int gx = cx - 5 * scale / 2;
    const int gy = cy - 7 * scale / 2;
    const std::uint32_t ink = red ? Rgb(200, 10, 10) : Rgb(15, 15, 15);
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
            if (kGlyphs[kind][row] & (0x10 >> col))
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) cv.Put(gx + col * scale + sx, gy + row * scale + sy, ink);
}

// Corner brackets around a point, well away from the piece's middle.
void DrawMark(Canvas& cv, int cx, int cy, int cell, std::uint32_t colour)
{
    const int e = cell / 2 - 1;
    const int len = std::max(3, cell / 8);
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            const int x = cx + sx * e;
            const int y = cy + sy * e;
            cv.HLine(std::min(x, x - sx * len), std::max(x, x - sx * len), y, colour);
            cv.VLine(x, std::min(y, y - sy * len), std::max(y, y - sy * len), colour);
        }
}

// ---------------------------------------------------------------- the client

class CLinkClient {
public:
    explicit CLinkClient(Options o) : m_opt(std::move(o)), m_rng(m_opt.seed) {}

    int Run();

private:
    // Board geometry: margins of one cell, points cell apart.
    int BoardWidth() const { return 10 * m_opt.cell; }
    int BoardHeight() const { return 11 * m_opt.cell; }
    int PointX(int column) const { return m_opt.cell + column * m_opt.cell; }
    int PointY(int row) const { return m_opt.cell + row * m_opt.cell; }
    void SquareToDisplay(int sq, int& row, int& column) const
    {
        const int x = sq & 15, y = sq >> 4;
        row = m_opt.bottom == 0 ? 12 - y : y - 3;
        column = m_opt.bottom == 0 ? x - 3 : 11 - x;
    }
    int DisplayToSquare(int row, int column) const
    {
        return m_opt.bottom == 0 ? (12 - row) << 4 | (column + 3) : (row + 3) << 4 | (11 - column);
    }

    bool Connect();
    void CreateWindows();
    void CreateLogger();
    void PlaceByUser(xcb_window_t w, int width, int height);
    std::uint32_t PixelOf(std::uint32_t rgb) const;
    void SetTitle(xcb_window_t w, const std::string& text);
    void UpdateTitle();
    void Render();
    void Present();
    void HandleEvent(xcb_generic_event_t* e);
    void OnBoardPress(int x, int y);
    void OnButton(bool start);
    void HandleCommand(const std::string& line);
    void NewGame(const std::string& fen);
    bool PlayMove(MoveCode m, const char* how);
    bool OwnTurn() const;
    void ScheduleOwnMove();
    void PlayOwnMove();
    void MakePopup(bool deletable);
    void SetCover(bool on);
    void MoveTop(int dx, bool say);
    int Wander();

    Options m_opt;
    std::mt19937 m_rng;
    std::size_t m_scriptIndex = 0;

    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_atom_t m_wmProtocols = 0, m_wmDelete = 0, m_netWmName = 0, m_utf8 = 0;
    bool m_shown = false;
    xcb_window_t m_top = 0, m_board = 0, m_start = 0, m_join = 0, m_popup = 0, m_cover = 0;
    xcb_gcontext_t m_gc = 0;
    int m_shift[3] = {16, 8, 0};

    CBoardState m_game{};
    int m_selected = 0;
    MoveCode m_lastMove = 0;
    bool m_over = false;
    std::string m_word; // status word after the title (with --buttons)
    std::optional<Clock::time_point> m_ownMoveAt;
    std::optional<Clock::time_point> m_jiggleAt;
    int m_hopSide = 1; // the direction of the next hop or jiggle
    Canvas m_canvas;
};

xcb_atom_t Intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

bool CLinkClient::Connect()
{
    int screenNumber = 0;
    m_c = xcb_connect(nullptr, &screenNumber);
    if (!m_c || xcb_connection_has_error(m_c)) {
        std::fprintf(stderr, "linkclient: cannot open the display\n");
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    m_screen = it.data;
    if (m_screen->root_depth != 24 && m_screen->root_depth != 32) {
        std::fprintf(stderr, "linkclient: needs a 24-bit screen\n");
        return false;
    }
    for (xcb_depth_iterator_t di = xcb_screen_allowed_depths_iterator(m_screen); di.rem; xcb_depth_next(&di))
        for (xcb_visualtype_iterator_t vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi))
            if (vi.data->visual_id == m_screen->root_visual) {
                const std::uint32_t masks[3] = {vi.data->red_mask, vi.data->green_mask, vi.data->blue_mask};
                for (int i = 0; i < 3; ++i) {
                    int s = 0;
                    while (masks[i] && !((masks[i] >> s) & 1u)) ++s;
                    m_shift[i] = s;
                }
            }
    m_wmProtocols = Intern(m_c, "WM_PROTOCOLS");
    m_wmDelete = Intern(m_c, "WM_DELETE_WINDOW");
    m_netWmName = Intern(m_c, "_NET_WM_NAME");
    m_utf8 = Intern(m_c, "UTF8_STRING");
    return true;
}

std::uint32_t CLinkClient::PixelOf(std::uint32_t rgb) const
{
    return ((rgb >> 16) & 0xFF) << m_shift[0] | ((rgb >> 8) & 0xFF) << m_shift[1] | (rgb & 0xFF) << m_shift[2];
}

void CLinkClient::SetTitle(xcb_window_t w, const std::string& text)
{
    const auto len = static_cast<std::uint32_t>(text.size());
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, m_netWmName, m_utf8, 8, len, text.data());
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, m_utf8, 8, len, text.data());
}

void CLinkClient::UpdateTitle() { SetTitle(m_top, m_word.empty() ? m_opt.title : m_opt.title + " " + m_word); }

// WM_NORMAL_HINTS with the place and size as chosen by the user, so that a
// window manager puts the window where it was asked to.
void CLinkClient::PlaceByUser(xcb_window_t w, int width, int height)
{
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 4 | 8; // USPosition, USSize, PPosition, PSize
    hints[1] = static_cast<std::uint32_t>(m_opt.posX);
    hints[2] = static_cast<std::uint32_t>(m_opt.posY);
    hints[3] = static_cast<std::uint32_t>(width);
    hints[4] = static_cast<std::uint32_t>(height);
    if (m_opt.hop != 0 || m_opt.jiggle != 0) {
        hints[0] |= 1u << 9; // PWinGravity
        hints[17] = 10;      // StaticGravity: a place asked for is the window's own
    }
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

void CLinkClient::CreateLogger()
{
    m_top = xcb_generate_id(m_c);
    const std::uint32_t values[] = {PixelOf(Rgb(90, 160, 90)), m_opt.overrideRedirect ? 1u : 0u,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_BUTTON_RELEASE |
                                        (m_opt.logMotion ? static_cast<std::uint32_t>(XCB_EVENT_MASK_POINTER_MOTION) : 0u)};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_top, m_screen->root, static_cast<std::int16_t>(m_opt.posX),
                      static_cast<std::int16_t>(m_opt.posY), static_cast<std::uint16_t>(m_opt.loggerWidth),
                      static_cast<std::uint16_t>(m_opt.loggerHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    PlaceByUser(m_top, m_opt.loggerWidth, m_opt.loggerHeight);
    SetTitle(m_top, m_opt.title);
    xcb_map_window(m_c, m_top);
    xcb_flush(m_c);
}

void CLinkClient::CreateWindows()
{
    const int bw = BoardWidth(), bh = BoardHeight();
    const int topW = std::max(m_opt.offsetX + bw + 16, 200);
    const int topH = m_opt.offsetY + bh + 16;
    m_top = xcb_generate_id(m_c);
    const std::uint32_t topValues[] = {PixelOf(Rgb(190, 190, 196)),
                                       XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_top, m_screen->root, static_cast<std::int16_t>(m_opt.posX),
                      static_cast<std::int16_t>(m_opt.posY), static_cast<std::uint16_t>(topW),
                      static_cast<std::uint16_t>(topH), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, topValues);
    static const char kClass[] = "kovlinkclient\0KovLinkClient";
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_top, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_top, m_wmProtocols, XCB_ATOM_ATOM, 32, 1, &m_wmDelete);
    PlaceByUser(m_top, topW, topH);
    if (m_opt.buttons) m_word = "空闲";
    UpdateTitle();

    // The board: no background, so the server never clears our picture.
    m_board = xcb_generate_id(m_c);
    const std::uint32_t boardValues[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                                                   XCB_EVENT_MASK_BUTTON_RELEASE};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_board, m_top, static_cast<std::int16_t>(m_opt.offsetX),
                      static_cast<std::int16_t>(m_opt.offsetY), static_cast<std::uint16_t>(bw),
                      static_cast<std::uint16_t>(bh), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, boardValues);
    SetTitle(m_board, "board");

    if (m_opt.buttons) {
        auto button = [&](int x, const char* text, std::uint32_t colour) {
            const xcb_window_t w = xcb_generate_id(m_c);
            const std::uint32_t values[] = {PixelOf(colour), XCB_EVENT_MASK_BUTTON_PRESS};
            xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_top, static_cast<std::int16_t>(x), 8, 64, 28, 1,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                              XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
            SetTitle(w, text);
            return w;
        };
        m_start = button(8, "开始", Rgb(120, 200, 120));
        m_join = button(80, "加入", Rgb(120, 160, 220));
        xcb_map_window(m_c, m_join); // idle: only "加入" is enabled
    }
    m_gc = xcb_generate_id(m_c);
    xcb_create_gc(m_c, m_gc, m_board, 0, nullptr);
    m_canvas.width = bw;
    m_canvas.height = bh;
    m_canvas.pixels.assign(static_cast<std::size_t>(bw) * bh, kWood);
    xcb_map_window(m_c, m_board);
    xcb_map_window(m_c, m_top);
    xcb_flush(m_c);
}

void CLinkClient::Render()
{
    Canvas& cv = m_canvas;
    std::fill(cv.pixels.begin(), cv.pixels.end(), kWood);
    const int cell = m_opt.cell;
    for (int r = 0; r < 10; ++r) cv.HLine(PointX(0), PointX(8), PointY(r), kLine);
    for (int c = 0; c < 9; ++c) {
        if (c == 0 || c == 8) {
            cv.VLine(PointX(c), PointY(0), PointY(9), kLine);
        } else {
            cv.VLine(PointX(c), PointY(0), PointY(4), kLine);
            cv.VLine(PointX(c), PointY(5), PointY(9), kLine);
        }
    }
    for (int top : {0, 7}) {
        cv.Line(PointX(3), PointY(top), PointX(5), PointY(top + 2), kLine);
        cv.Line(PointX(5), PointY(top), PointX(3), PointY(top + 2), kLine);
    }
    cv.HLine(PointX(0) - cell / 4, PointX(8) + cell / 4, PointY(0) - cell / 4, kLine);
    cv.HLine(PointX(0) - cell / 4, PointX(8) + cell / 4, PointY(9) + cell / 4, kLine);
    cv.VLine(PointX(0) - cell / 4, PointY(0) - cell / 4, PointY(9) + cell / 4, kLine);
    cv.VLine(PointX(8) + cell / 4, PointY(0) - cell / 4, PointY(9) + cell / 4, kLine);
    for (int y = 3; y <= 12; ++y)
        for (int x = 3; x <= 11; ++x) {
            const int piece = m_game.squares[y << 4 | x];
            if (piece < 16 || piece > 47) continue;
            int row = 0, column = 0;
            SquareToDisplay(y << 4 | x, row, column);
            DrawPiece(cv, PointX(column), PointY(row), cell, PieceTypeTable[piece]);
        }
    auto mark = [&](int sq, std::uint32_t colour) {
        if (sq == 0) return;
        int row = 0, column = 0;
        SquareToDisplay(sq, row, column);
        DrawMark(cv, PointX(column), PointY(row), cell, colour);
    };
    if (m_lastMove) {
        mark(MoveSrc(m_lastMove), kLastMoveMark);
        mark(MoveDst(m_lastMove), kLastMoveMark);
    }
    mark(m_selected, kSelectMark);
    Present();
}

void CLinkClient::Present()
{
    const int w = m_canvas.width, h = m_canvas.height;
    std::vector<std::uint32_t> data(m_canvas.pixels.size());
    std::transform(m_canvas.pixels.begin(), m_canvas.pixels.end(), data.begin(),
                   [this](std::uint32_t rgb) { return PixelOf(rgb); });
    // Strips that fit one request.
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(m_c)) * 4 - 64;
    const int rows = std::max(1, static_cast<int>(maxBytes / (static_cast<std::size_t>(w) * 4)));
    for (int y = 0; y < h; y += rows) {
        const int n = std::min(rows, h - y);
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_board, m_gc, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(n), 0, static_cast<std::int16_t>(y), 0, m_screen->root_depth,
                      static_cast<std::uint32_t>(static_cast<std::size_t>(w) * n * 4),
                      reinterpret_cast<const std::uint8_t*>(data.data() + static_cast<std::size_t>(y) * w));
    }
    xcb_flush(m_c);
}

bool CLinkClient::OwnTurn() const
{
    return !m_over && (m_opt.play == 2 || m_opt.play == m_game.side);
}

void CLinkClient::ScheduleOwnMove()
{
    if (OwnTurn()) m_ownMoveAt = Clock::now() + std::chrono::milliseconds(m_opt.thinkMs);
    else m_ownMoveAt.reset();
}

void CLinkClient::NewGame(const std::string& fen)
{
    if (!BoardFromFen(m_game, fen.c_str())) {
        Say("error bad fen");
        return;
    }
    m_selected = 0;
    m_lastMove = 0;
    m_over = false;
    Say("new " + BoardToFen(m_game));
    Render();
    ScheduleOwnMove();
}

bool CLinkClient::PlayMove(MoveCode m, const char* how)
{
    if (m_over) return false;
    CMoveList list;
    GenerateLegalMoves(list, m_game);
    if (std::find(list.moves, list.moves + list.count, m) == list.moves + list.count) return false;
    BoardMakeMove(m_game, m);
    m_lastMove = m;
    m_selected = 0;
    Say("move " + MoveToIccs(m) + " " + BoardToFen(m_game) + " " + how);
    GenerateLegalMoves(list, m_game);
    if (list.count == 0 || m_game.moveCount >= kMaxGamePlies) {
        m_over = true;
        Say("over");
    }
    Render();
    ScheduleOwnMove();
    return true;
}

void CLinkClient::PlayOwnMove()
{
    m_ownMoveAt.reset();
    if (!OwnTurn()) return;
    while (m_scriptIndex < m_opt.script.size()) {
        const MoveCode m = IccsToMove(m_opt.script[m_scriptIndex++].c_str());
        if (PlayMove(m, "self")) return;
    }
    CMoveList list;
    GenerateLegalMoves(list, m_game);
    if (list.count == 0) return;
    std::uniform_int_distribution<int> pick(0, list.count - 1);
    PlayMove(list.moves[pick(m_rng)], "self");
}

void CLinkClient::OnBoardPress(int x, int y)
{
    const int cell = m_opt.cell;
    const int column = static_cast<int>(std::lround(double(x - PointX(0)) / cell));
    const int row = static_cast<int>(std::lround(double(y - PointY(0)) / cell));
    if (column < 0 || column > 8 || row < 0 || row > 9 || std::abs(x - PointX(column)) * 2 > cell ||
        std::abs(y - PointY(row)) * 2 > cell) {
        Say("stray press " + std::to_string(x) + "," + std::to_string(y));
        return;
    }
    if (m_over || OwnTurn()) return;
    const int sq = DisplayToSquare(row, column);
    const int piece = m_game.squares[sq];
    const bool own = piece >= 16 && (piece < 32 ? 0 : 1) == m_game.side;
    if (m_selected == 0 || own) {
        m_selected = own ? sq : 0;
        if (own && m_opt.hop != 0) {
            MoveTop(m_opt.hop * m_hopSide, true);
            m_hopSide = -m_hopSide;
        }
        Render();
        return;
    }
    const MoveCode m = MakeMoveCode(m_selected, sq);
    if (!PlayMove(m, "click")) {
        m_selected = 0;
        Render();
    }
}

void CLinkClient::OnButton(bool start)
{
    if (start) {
        Say("clicked start");
        xcb_unmap_window(m_c, m_start);
        m_word = "对局";
        UpdateTitle();
        NewGame(StartFen);
    } else {
        Say("clicked join");
        xcb_unmap_window(m_c, m_join);
        xcb_map_window(m_c, m_start);
        m_word = "等候";
        UpdateTitle();
    }
    xcb_flush(m_c);
}

void CLinkClient::MakePopup(bool deletable)
{
    if (m_popup) return;
    m_popup = xcb_generate_id(m_c);
    const std::uint32_t values[] = {PixelOf(Rgb(240, 240, 200)), XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_popup, m_screen->root, static_cast<std::int16_t>(m_opt.posX + 40),
                      static_cast<std::int16_t>(m_opt.posY + 40), 160, 60, 1, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_popup, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &m_top);
    if (deletable)
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_popup, m_wmProtocols, XCB_ATOM_ATOM, 32, 1, &m_wmDelete);
    SetTitle(m_popup, "提示");
    xcb_map_window(m_c, m_popup);
    xcb_flush(m_c);
    Say("popup " + std::to_string(m_popup));
}

// An override-redirect window over the board, as another program's window
// lying on top of it.
void CLinkClient::SetCover(bool on)
{
    if (on && !m_cover) {
        m_cover = xcb_generate_id(m_c);
        const std::uint32_t values[] = {PixelOf(Rgb(40, 40, 40)), 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_cover, m_screen->root,
                          static_cast<std::int16_t>(m_opt.posX + m_opt.offsetX),
                          static_cast<std::int16_t>(m_opt.posY + m_opt.offsetY), static_cast<std::uint16_t>(BoardWidth()),
                          static_cast<std::uint16_t>(BoardHeight()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, m_cover);
    } else if (!on && m_cover) {
        xcb_destroy_window(m_c, m_cover);
        m_cover = 0;
    }
    xcb_flush(m_c);
}

// Moves the top-level window dx pixels to the side (through the window
// manager when there is one).
void CLinkClient::MoveTop(int dx, bool say)
{
    xcb_translate_coordinates_reply_t* r =
        xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, m_top, m_screen->root, 0, 0), nullptr);
    if (!r) return;
    const std::int32_t values[] = {r->dst_x + dx, r->dst_y};
    std::free(r);
    xcb_configure_window(m_c, m_top, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(m_c);
    if (say) Say("hopped " + std::to_string(values[0]));
}

// The pointer wanderer: XTest motions to places inside the rectangle, every
// periodMs, until stdin closes or says quit.
int CLinkClient::Wander()
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_test_id);
    if (!ext || !ext->present) {
        std::fprintf(stderr, "linkclient: no XTest\n");
        return 1;
    }
    std::uniform_int_distribution<int> px(m_opt.wanderX, m_opt.wanderX + m_opt.wanderW - 1);
    std::uniform_int_distribution<int> py(m_opt.wanderY, m_opt.wanderY + m_opt.wanderH - 1);
    bool first = true;
    std::string input;
    for (;;) {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root,
                            static_cast<std::int16_t>(px(m_rng)), static_cast<std::int16_t>(py(m_rng)), 0);
        xcb_flush(m_c);
        if (xcb_connection_has_error(m_c)) return 1;
        if (first) {
            std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
            Say("wandering");
            first = false;
        }
        pollfd fd{0, POLLIN, 0};
        if (poll(&fd, 1, m_opt.periodMs) > 0) {
            char buf[256];
            const ssize_t got = read(0, buf, sizeof buf);
            if (got <= 0) return 0;
            input.append(buf, static_cast<std::size_t>(got));
            if (input.find("quit") != std::string::npos) return 0;
            if (input.size() > 4096) input.clear();
        }
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) std::free(e);
    }
}

void CLinkClient::HandleCommand(const std::string& line)
{
    std::istringstream in(line);
    std::string cmd, arg;
    in >> cmd;
    std::getline(in >> std::ws, arg);
    if (cmd.empty()) return;
    // The logger has no board and no game.
    if (m_board == 0 && cmd != "sync" && cmd != "quit" && cmd != "hide" && cmd != "show" && cmd != "title")
        return Say("error no board");
    if (cmd == "move") {
        if (!PlayMove(IccsToMove(arg.c_str()), "command")) Say("error illegal " + arg);
    } else if (cmd == "new") {
        NewGame(arg.empty() ? std::string(StartFen) : arg);
    } else if (cmd == "bottom" || cmd == "flip") {
        m_opt.bottom = cmd == "flip" ? 1 - m_opt.bottom : (arg == "black" ? 1 : 0);
        m_selected = 0;
        Render();
    } else if (cmd == "play") {
        const int side = ParseSide(arg);
        if (side < -1) return Say("error bad side");
        m_opt.play = side;
        ScheduleOwnMove();
    } else if (cmd == "popup") {
        MakePopup(arg != "nodelete");
    } else if (cmd == "button") {
        std::istringstream a(arg);
        std::string which, state;
        a >> which >> state;
        const xcb_window_t w = which == "start" ? m_start : which == "join" ? m_join : 0;
        if (!w) return Say("error no button");
        if (state == "on") xcb_map_window(m_c, w);
        else xcb_unmap_window(m_c, w);
    } else if (cmd == "title") {
        m_opt.title = arg;
        UpdateTitle();
    } else if (cmd == "word") {
        m_word = arg;
        UpdateTitle();
    } else if (cmd == "hide") {
        xcb_unmap_window(m_c, m_top);
    } else if (cmd == "show") {
        xcb_map_window(m_c, m_top);
    } else if (cmd == "cover") {
        SetCover(true);
    } else if (cmd == "uncover") {
        SetCover(false);
    } else if (cmd == "size" || cmd == "place") {
        int a = 0, b = 0;
        if (std::sscanf(arg.c_str(), "%d %d", &a, &b) != 2) return Say("error bad " + cmd);
        const std::uint32_t mask = cmd == "size" ? XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT
                                                 : XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        const std::int32_t values[] = {a, b};
        xcb_configure_window(m_c, m_top, static_cast<std::uint16_t>(mask), values);
    } else if (cmd == "sync") {
        // Everything asked before has reached the server.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        Say("sync");
    } else if (cmd == "quit") {
        std::exit(0);
    } else {
        Say("error unknown command " + cmd);
    }
    xcb_flush(m_c);
}

void CLinkClient::HandleEvent(xcb_generic_event_t* e)
{
    const bool synthetic = (e->response_type & 0x80) != 0;
    switch (e->response_type & 0x7F) {
    case XCB_EXPOSE: {
        const auto* ev = reinterpret_cast<xcb_expose_event_t*>(e);
        if (ev->window == m_board && ev->count == 0) Present();
        if (!m_shown && ev->count == 0 && ev->window == (m_board ? m_board : m_top)) {
            m_shown = true;
            Say("shown");
        }
        break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto* ev = reinterpret_cast<xcb_button_press_event_t*>(e);
        if (m_board == 0) {
            Say(std::string("logged ") + ((e->response_type & 0x7F) == XCB_BUTTON_PRESS ? "press " : "release ") +
                std::to_string(ev->event_x) + "," + std::to_string(ev->event_y));
            break;
        }
        if ((e->response_type & 0x7F) == XCB_BUTTON_PRESS && ev->event == m_top) {
            Say("offboard press " + std::to_string(ev->event_x) + "," + std::to_string(ev->event_y));
            break;
        }
        if ((e->response_type & 0x7F) != XCB_BUTTON_PRESS) break;
        if (ev->detail != 1) break;
        if (synthetic && m_opt.ignoreSynthetic) {
            Say("ignored synthetic");
            break;
        }
        if (ev->event == m_board && m_opt.logPresses)
            Say("pressed " + std::to_string(ev->event_x) + "," + std::to_string(ev->event_y));
        if (ev->event == m_board) OnBoardPress(ev->event_x, ev->event_y);
        else if (ev->event == m_start) OnButton(true);
        else if (ev->event == m_join) OnButton(false);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_motion_notify_event_t*>(e);
        if (m_board == 0 && m_opt.logMotion)
            Say("motion " + std::to_string(ev->event_x) + "," + std::to_string(ev->event_y));
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* ev = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (ev->type != m_wmProtocols || ev->data.data32[0] != m_wmDelete) break;
        if (ev->window == m_popup) {
            xcb_destroy_window(m_c, m_popup);
            m_popup = 0;
            xcb_flush(m_c);
            Say("popup closed");
        } else if (ev->window == m_top) {
            std::exit(0);
        }
        break;
    }
    default:
        break;
    }
}

int CLinkClient::Run()
{
    if (!Connect()) return 1;
    if (m_opt.wander) return Wander();
    if (m_opt.loggerWidth > 0) CreateLogger();
    else CreateWindows();
    if (m_board) NewGame(m_opt.fen);
    Say("ready top=" + std::to_string(m_top) + " board=" + std::to_string(m_board) + " start=" +
        std::to_string(m_start) + " join=" + std::to_string(m_join) + " cell=" + std::to_string(m_opt.cell) +
        " origin=" + std::to_string(PointX(0)) + "," + std::to_string(PointY(0)) + " offset=" +
        std::to_string(m_opt.offsetX) + "," + std::to_string(m_opt.offsetY));

    std::string input;
    bool stdinOpen = true;
    constexpr std::size_t kMaxLine = 4096;
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            HandleEvent(e);
            std::free(e);
        }
        if (xcb_connection_has_error(m_c)) return 1;
        xcb_flush(m_c);
        if (m_opt.jiggle != 0 && m_shown && !m_jiggleAt) m_jiggleAt = Clock::now();
        int timeout = -1;
        for (const auto& at : {m_ownMoveAt, m_jiggleAt})
            if (at) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at - Clock::now()).count();
                const int ms = static_cast<int>(std::max<long long>(0, left));
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
        pollfd fds[2] = {{xcb_get_file_descriptor(m_c), POLLIN, 0}, {0, POLLIN, 0}};
        const int n = poll(fds, stdinOpen ? 2 : 1, timeout);
        if (n < 0) continue;
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buf[1024];
            const ssize_t got = read(0, buf, sizeof buf);
            if (got <= 0) {
                stdinOpen = false;
            } else {
                input.append(buf, static_cast<std::size_t>(got));
                std::size_t nl;
                while ((nl = input.find('\n')) != std::string::npos) {
                    HandleCommand(input.substr(0, nl));
                    input.erase(0, nl + 1);
                }
                if (input.size() > kMaxLine) input.clear(); // an endless line is dropped
            }
        }
        if (m_ownMoveAt && Clock::now() >= *m_ownMoveAt) PlayOwnMove();
        if (m_jiggleAt && Clock::now() >= *m_jiggleAt) {
            MoveTop(m_opt.jiggle * m_hopSide, false);
            m_hopSide = -m_hopSide;
            m_jiggleAt = Clock::now() + std::chrono::milliseconds(m_opt.jiggleMs);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o)) return 2;
    CLinkClient client(std::move(o));
    return client.Run();
}
