#include "game_header.h"

CGameHeader::CGameHeader() = default;
