// The game header: the PGN tags of a game and the game itself as one text
// ("<fen> moves <iccs> <iccs> ...").
#pragma once

#include <string>

class CGameHeader {
public:
    CGameHeader();
    virtual ~CGameHeader() = default;

    std::string Event;
    std::string Site;
    std::string Date;
    std::string Round;
    std::string Red;
    std::string RedTitle;
    std::string Black;
    std::string BlackTitle;
    std::string Result;
    std::string TimeControl;
    std::string spare;    // nothing reads or writes it
    std::string gameText; // FEN text, " moves ", the moves
};
