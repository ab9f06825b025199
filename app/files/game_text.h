// The game as the program writes it: one line per record row with the move
// in Chinese notation and the row's analysis columns in braces, the reading
// back of those columns, and the names of the files games are kept in.
//
// The record rows hold UTF-8; the lines are in the program's code page
// (program_text.h).
#pragma once

#include "game_models.h"

#include <QString>

#include <ctime>
#include <string>

// Columns 2 to 6 of a row joined by tabs (UTF-8); a column 5 of exactly "?"
// is written " \t?".
std::string AnalysisComment(const RecordRow& row);

// One line per record row, in row order: column 0, a blank, the move in
// Chinese notation computed afresh on a board that starts at startFen and has
// played every earlier row's move, " {", the analysis comment, "}" CR LF.
std::string GameMoveLines(const CRecordModel& record, const std::string& startFen);

// Reads the analysis columns of such lines in text back into columns 2 to 6
// of the rows of a game that starts at startFen; rows without a matching line
// keep their columns. The first line is the first whose move (the word before
// its brace) is row 0's move, read in Chinese notation of either script or as
// coordinates, so that a game written by any language of the program is
// found; the next lines belong to the next rows. The text is UTF-8 when it is
// well-formed UTF-8 and not plain ASCII, else program bytes (GBK or Big5).
// A brace as AnalysisComment writes it gives its five columns back, an
// empty one empty; any other brace is read as words cut at white space,
// except that a mate score ("mate 3", "-Mate 2": a mate word, blanks and a
// number) stays one word.
void ApplyRecordComments(CRecordModel& record, std::string text, const std::string& startFen);

// Words read back from a brace are cut to this many bytes.
constexpr std::size_t kMaxCommentWord = 99;
// A comment file larger than this is not read.
constexpr std::size_t kMaxCommentFileBytes = 1 << 20;

// "YYYY-MM-DD hh_mm_ss" of t in local time.
std::string FormatTimeStamp(std::time_t t);
// The same for ProgramNow.
std::string FormatTimeStamp();

// A player's name as part of a file name (file-system bytes): "/" and "\"
// become "_", control characters are dropped, and the result is cut to
// kMaxNameBytes bytes without splitting a character.
constexpr std::size_t kMaxNameBytes = 80;
std::string FileNamePart(const QString& name);

// "<red>-<black>-<stamp>.pgn": the name of a game kept in the log folder;
// suffix (e.g. " unreadable") goes before ".pgn".
std::string ArchiveFileName(const QString& red, const QString& black, std::time_t t, const std::string& suffix = {});
// "<red>-<word>-<black> <stamp>.pgn": the name of an exported game.
std::string ExportFileName(const QString& red, const QString& word, const QString& black, std::time_t t);
