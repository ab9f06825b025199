// Finding another client's board window on the X desktop and reading its
// position from the window's pixels, by the geometry and the piece
// signatures of a link scheme. User-interface thread only: the candidate
// list is one per program.
#pragma once

#include "board.h"
#include "link_board.h"
#include "link_scheme.h"

#include <cstdint>
#include <optional>
#include <vector>

constexpr int kMaxClientCandidates = 255;

// The client's board window for the scheme, or 0. top, start and join (each
// optional) receive the client's top-level window and, when the scheme has
// autoJoin, its "开始" and "加入" buttons (0 when missing or not asked for).
// An empty keyword text finds nothing and leaves the outputs untouched. The
// program's own window (SetLinkOwnWindow) never matches.
LinkWindow FindClientWindow(const LinkScheme& scheme, LinkWindow* top = nullptr, LinkWindow* start = nullptr,
                            LinkWindow* join = nullptr);

// The steps of FindClientWindow, one window each; each answers whether the
// walk goes on.
struct ClientSearch {
    KeywordList keywords;
    std::vector<LinkWindow> candidates; // at most kMaxClientCandidates
};
bool EnumClientWindowsProc(LinkWindow window, ClientSearch& search);
bool EnumStartButtonProc(LinkWindow window, LinkWindow& found);
bool EnumJoinButtonProc(LinkWindow window, LinkWindow& found);

// Fills 90 cells (display order) from the board window's pixels: each cell
// is the index 0..13 of the matching piece signature, or -1. Fails, reading
// nothing, unless every sample block lies inside the board window (one debug
// line after each FindClientWindow) and inside the part of it that its
// ancestors and the screen leave showing; fails when any block cannot be read.
bool ReadScreenBoard(int cells[90], const LinkScheme& scheme, LinkWindow board);

// ReadScreenBoard, then BuildBoardFromCells with the side shown at the
// bottom to move. flip receives the orientation (0 red at the bottom).
bool ReadClientPosition(CBoardState& board, const LinkScheme& scheme, LinkWindow boardWindow, int* flip);

// What calibrating on a client's board found: the scheme's geometry and
// signatures, and the position the board showed (the bottom side as red).
struct LinkCalibration {
    std::int32_t boardX = 0;       // the sample block of the top-left point, board-window coordinates
    std::int32_t boardY = 0;
    std::int32_t boardOffsetX = 0; // the board window's origin in its top-level window
    std::int32_t boardOffsetY = 0;
    std::int32_t cellSize = 0;
    std::uint32_t pieceSignature[14] = {};
    LinkWindow top = 0;            // the top-level window holding the board
    CBoardState board{};
};

// Calibrates on the board window under a screen point that lies on the
// top-left piece of a start position. The 8 x 16 block at the point is the
// reference; the first distance d (144 up to the window's width - 1) at which
// the block d pixels to the right looks the same gives the cell size d / 8,
// provided the 90 blocks of that grid pass CalibrateFromStartGrid and the
// block lies on the pieces' pictures (BlockOnPicture), so that every piece
// reads the same on any point. A block that does not fit the window matches
// nothing, and a grid that does not fit abandons its distance. Nothing when no distance passes every test (or the
// point lies within 128 pixels of the window's right edge).
std::optional<LinkCalibration> CalibrateClientBoard(LinkWindow window, LinkPoint screenPoint);

// Copies a calibration's geometry and signatures into a scheme.
void ApplyLinkCalibration(const LinkCalibration& calibration, LinkScheme& scheme);
