/*
 * Builds a game's text in memory and writes it in one step to a file named from the dialog's
 * answers. One result choice gives the Result tag, the closing token and the word in the file
 * name, so the three agree.
 */
#include "record_export.h"

#include "file_replace.h"
#include "game_header.h"
#include "game_text.h"
#include "message_box.h"
#include "profile.h"
#include "program_text.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "save_folder_dlg.h"

#include <QFile>

void ShowFileMessage(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    ShowMessageBox(owner, icon, caption, text, QMessageBox::Ok, QMessageBox::NoButton, QStringLiteral("FileMessage"));
}

const char* ExportResultTag(int choice)
{
    switch (choice) {
    case 0: return "1-0";
    case 1: return "1/2-1/2";
    case 2: return "0-1";
    default: return "*";
    }
}

QString ExportResultWord(int choice)
{
    switch (choice) {
    case 0: return ResString(IDS_WORD_WINS);
    case 1: return ResString(IDS_RESULT_DRAW);
    case 2: return ResString(IDS_RESULT_BLACK_WINS);
    default: return QStringLiteral("vs");
    }
}

bool ExportRecord(const CRecordModel& record, const std::string& startFen, QWidget* owner)
{
    // Taken before the dialog opens, so the file holds the record as it was at the call.
    const std::string moves = GameMoveLines(record, startFen);
    CSaveFolderDlg dlg;
    // An empty folder counts as cancelled: no message, and the profile keeps its names.
    if (!dlg.BrowseForSaveFolder() || dlg.GetSaveFolder().isEmpty()) return false;

    CGameHeader header;
    header.Red = ToProgramText(dlg.RedName());
    header.Black = ToProgramText(dlg.BlackName());
    // Stored before the file is written, so the names are kept even when writing fails.
    WriteProfileString("SAVEINFO", "RED", header.Red);
    WriteProfileString("SAVEINFO", "BLACK", header.Black);
    header.Result = ExportResultTag(dlg.Result());

    QByteArray folder = QFile::encodeName(dlg.GetSaveFolder());
    // The root folder "/" stays "/" instead of becoming "//".
    if (!folder.endsWith('/')) folder += '/';
    const std::string path = folder.toStdString() + ExportFileName(dlg.RedName(), ExportResultWord(dlg.Result()),
                                                                   dlg.BlackName(), ProgramNow());
    // Each move line ends in CR LF, so the result stands on its own last line.
    const std::string text = FormatPgnHeader(header, startFen) + "\r\n" + moves + header.Result;
    if (ReplaceFileWith(path, text)) return true;
    ShowFileMessage(owner, QMessageBox::Warning, ResString(IDS_APP_TITLE), ResString(IDS_SAVE_FILE_FAILED));
    return false;
}
