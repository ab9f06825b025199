// Saving the record under a name of the user's choice (File Save and the
// record pane's Export), and the message boxes of the game files.
#pragma once

#include "game_models.h"

#include <QMessageBox>
#include <QString>

#include <string>

class QWidget;

// Asks for the players, the result and a folder (CSaveFolderDlg), then writes
// the record of the game that starts at startFen as
// "<folder>/<red>-<result word>-<black> <time stamp>.pgn". False when the
// dialog was cancelled or the file could not be written (a box with string
// 133 tells the user, owned by owner).
bool ExportRecord(const CRecordModel& record, const std::string& startFen, QWidget* owner);

// A modal message box owned by owner.
void ShowFileMessage(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text);

// The result tag of the save dialog's result choice (0 red wins, 1 draw,
// 2 black wins, 3 unknown) and the word the file name carries for it.
const char* ExportResultTag(int choice);
QString ExportResultWord(int choice);
