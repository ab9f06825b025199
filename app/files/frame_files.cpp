// The main window's game files: LastGame.pgn (written after every move, read
// back at start), the copy of every replaced game in log/, File New, Open
// and Save, and files dropped on the window.
#include "main_frame.h"

#include "codepage.h"
#include "file_bytes.h"
#include "file_dialog_language.h"
#include "file_replace.h"
#include "game_header.h"
#include "game_plugs.h"
#include "game_text.h"
#include "mxq_file.h"
#include "program_folder.h"
#include "program_text.h"
#include "record_export.h"
#include "record_pane.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "time_frame.h"
#include "xqf_file.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QToolBar>
#include <QUrl>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kLastGameName[] = "LastGame.pgn";
// LastGame.pgn is copied whole into log/; a file this large is not ours.
constexpr std::size_t kMaxArchiveBytes = 16u << 20;

std::string LastGamePath() { return ProgramPath(kLastGameName); }

std::string LogFolder()
{
    const std::string folder = ProgramPath("log/");
    MakeDirectory(folder);
    return folder;
}

// The archive's name for the current time, from the names a fresh header gets.
std::string ArchivePath(const std::string& suffix)
{
    const CGameHeader fresh;
    return LogFolder() + ArchiveFileName(FromProgramText(fresh.Red), FromProgramText(fresh.Black), ProgramNow(), suffix);
}

// Puts an unreadable LastGame.pgn into log/ before it is overwritten; an
// existing file there is never replaced. Returns the new name, empty on failure.
std::string KeepUnreadableLastGame()
{
    const std::string from = LastGamePath();
    if (!IsRegularFile(from)) return {};
    for (int n = 0; n < 10; ++n) {
        const std::string to = ArchivePath(n == 0 ? " unreadable" : " unreadable " + std::to_string(n + 1));
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return to;
        }
        if (errno == EEXIST) continue;
        // No hard links here: a copy, which also never replaces.
        if (QFile::copy(QFile::decodeName(QByteArray::fromStdString(from)), QFile::decodeName(QByteArray::fromStdString(to))))
            return to;
        return {};
    }
    return {};
}

// "desc|pat;pat|desc|pat|" as Qt's name filters "desc (pat pat)", for a
// dialog that hides the filters' details: the dialog shows each description
// as it is, and one that does not name its patterns itself (every pattern
// written in it) with them after it, so that the patterns show once.
QStringList OpenFilters(const QString& table)
{
    const QStringList parts = table.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() || parts[i + 1].isEmpty()) break;
        const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const QString details = QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        bool named = true;
        for (const QString& p : patterns) named = named && parts[i].contains(p);
        // The dialog drops the last "(...)" from what it shows.
        filters << (named ? parts[i] : parts[i] + details) + details;
    }
    return filters;
}

// The one local file of a drop; empty unless exactly one local file is dropped.
QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls[0].isLocalFile()) return {};
    return urls[0].toLocalFile();
}

std::string LowerTail(const std::string& path)
{
    if (path.size() < 4) return {};
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail;
}

} // namespace

std::string CMainFrame::BuildGameText()
{
    CGameHeader header;
    header.Result = m_resultText;
    const TimeSettings& t = FrameTimeControl(*this).Settings();
    char tc[96] = "";
    if (t.timeMode == 0)
        std::snprintf(tc, sizeof tc, "%d-%d", t.totalTime, t.moveInc);
    else if (t.timeMode == 1)
        std::snprintf(tc, sizeof tc, "%d-%d-%d-%d-%d", t.timeSpan1Time, t.timeSpan1MoveCount, t.timeSpan2Time,
                      t.timeSpan2MoveCount, t.moveInc);
    header.TimeControl = tc;
    std::string text = FormatPgnHeader(header, m_engine.m_startFen);
    if (m_computerRed) text += "[RedComputer \"Velmora\"]\r\n";
    if (m_computerBlack) text += "[BlackComputer \"Velmora\"]\r\n";
    text += "\r\n\r\n";
    text += GameMoveLines(m_recordModel, m_engine.m_startFen);
    return text;
}

bool CMainFrame::SaveLastGame()
{
    // The game of a closing window was written by OnDestroy; what code that
    // was waiting when the close came does afterwards is not saved over it.
    if (m_lastGameFinal) return true;
    TraceStep("frame:SaveLastGame");
    if (m_lastGameUnread) {
        // The file that did not load at start is kept before it is replaced.
        m_lastGameUnread = false;
        const std::string kept = KeepUnreadableLastGame();
        if (kept.empty() && IsRegularFile(LastGamePath()))
            ShowEngineMessage(ResString(IDS_UNREADABLE_NOT_KEPT));
    }
    return ReplaceFileWith(LastGamePath(), BuildGameText());
}

bool CMainFrame::LoadLastGame()
{
    TraceStep("app:LoadLastGame");
    const std::string path = LastGamePath();
    m_lastGameUnread = false;
    CGameHeader header;
    CBoardState probe;
    if (!ReadPgnFile(header, path) || !BoardFromFen(probe, header.gameText.c_str())) {
        m_lastGameUnread = IsRegularFile(path);
        return false;
    }
    SetPosition(header.gameText.c_str());
    m_resultText = header.Result;
    LoadRecordCommentsFromFile(path);
    m_gameChanged = 1;
    return true;
}

bool CMainFrame::ArchiveLastGame()
{
    ClearEngineState();
    if (!m_gameChanged) return true;
    m_gameChanged = 0;
    const std::string to = ArchivePath({});
    std::vector<std::uint8_t> bytes;
    std::string error;
    FileWriteResult result = FileWriteResult::Failed;
    if (ReadFileBytes(LastGamePath(), kMaxArchiveBytes, bytes) != FileReadStatus::Ok)
        error = "LastGame.pgn";
    else
        result = WriteFileWhole(to, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                FileReplaceMode::NeverReplace, &error);
    // A second game replaced within the same second keeps the first copy.
    if (result != FileWriteResult::Failed) return true;
    // Shown now, and again by SetPosition once the replacing game is set up
    // (which empties the status line and the engine output).
    m_archiveFailure =
        ResString(IDS_ARCHIVE_FAILED).arg(QFile::decodeName(QByteArray::fromStdString(to)), QString::fromLocal8Bit(error.c_str()));
    ShowEngineMessage(m_archiveFailure);
    return false;
}

void CMainFrame::OnFileNew()
{
    if (EngineStopping()) return;
    ArchiveLastGame();
    ResetGameHeader(m_gameHeader);
    SetHeaderText(m_gameHeader, StartFen);
    SetPosition(m_gameHeader.gameText.c_str());
    SaveLastGame();
}

void CMainFrame::OnFileOpen()
{
    QFileDialog dlg(this);
    dlg.setObjectName(QStringLiteral("FileOpenDlg"));
    UseFileDialogLanguage(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    dlg.setNameFilters(OpenFilters(ResString(IDS_OPEN_FILTER)));
    // "*.pgn" also shows "GAME.PGN".
    dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
    if (dlg.exec() != QDialog::Accepted) return;
    const QStringList files = dlg.selectedFiles();
    if (files.size() == 1) OpenGameFile(QFile::encodeName(files[0]).toStdString());
}

bool CMainFrame::OpenGameFile(const std::string& path)
{
    // The game is read into a copy; the frame changes only once it is usable.
    CGameHeader next = m_gameHeader;
    bool read = false;
    const std::string tail = LowerTail(path);
    if (tail == ".xqf") {
        CXqfGame game;
        read = ReadXqfFile(game, path);
        if (read) CopyXqfToHeader(game, next);
    } else if (tail == ".mxq") {
        CMxqGameInfo info;
        read = ReadMxqFile(info, path);
        if (read) CopyMxqToHeader(info, next);
    } else {
        CGameHeader fresh;
        read = ReadPgnFile(fresh, path);
        if (read) next = fresh;
    }
    if (!read) {
        ShowFileMessage(this, QMessageBox::Information, ResString(IDS_ERROR), ResString(IDS_OPEN_FAILED));
        return false;
    }
    CBoardState probe;
    if (!BoardFromFen(probe, next.gameText.c_str())) {
        ShowFileMessage(this, QMessageBox::Critical, QString(), ResString(IDS_PGN_PARSE_ERROR));
        return false;
    }
    m_gameHeader = next;
    ArchiveLastGame();
    SetPosition(next.gameText.c_str());
    m_resultText = next.Result;
    LoadRecordCommentsFromFile(path);
    SaveLastGame();
    return true;
}

void CMainFrame::OnFileSave()
{
    // The record pane owns the dialog and its boxes, as its own Export does.
    QWidget* owner = m_recordPane ? static_cast<QWidget*>(m_recordPane) : this;
    ExportRecord(m_recordModel, m_engine.m_startFen, owner);
}

void CMainFrame::LoadRecordComments(const std::string& text)
{
    ApplyRecordComments(m_recordModel, text, m_engine.m_startFen);
    InvalidateScoreChart();
}

void CMainFrame::LoadRecordCommentsFromFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (ReadFileBytes(path, kMaxCommentFileBytes, bytes) != FileReadStatus::Ok) return;
    LoadRecordComments(std::string(bytes.begin(), bytes.end()));
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    if (!DroppedFile(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* e)
{
    if (!DroppedFile(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    const QString file = DroppedFile(e->mimeData());
    if (file.isEmpty()) return;
    e->acceptProposedAction();
    // Opened once the drop is over: the program that dragged the file does
    // not wait for our message boxes.
    const std::string path = QFile::encodeName(file).toStdString();
    QMetaObject::invokeMethod(this, [this, path] { OpenGameFile(path); }, Qt::QueuedConnection);
}

std::string CMainFrame::DescribeGame() const
{
    std::string s = "fen=" + BoardToFen(m_game) + "\n";
    s += "plies=" + std::to_string(m_game.moveCount) + "\n";
    s += "result=" + ProgramToUtf8(m_resultText) + "\n";
    const QAction* paste = Action(ID_EDIT_PASTE);
    s += "paste=" + std::to_string(m_canPaste) + " enabled=" + (paste && paste->isEnabled() ? "1" : "0") + "\n";
    s += "rows=" + std::to_string(m_recordModel.Count()) + "\n";
    // Where the toolbar buttons are on the screen, for a test that clicks them.
    for (int bar : {int(IDR_MAINFRAME), int(IDR_TOOLBAR_MOVES)}) {
        QToolBar* t = ToolBar(bar);
        if (!t || !t->isVisible()) continue;
        for (QAction* a : t->actions()) {
            const QWidget* w = t->widgetForAction(a);
            if (a->isSeparator() || !w) continue;
            const QPoint at = w->mapToGlobal(QPoint(0, 0));
            s += "button=" + std::to_string(a->data().toInt()) + " " + std::to_string(at.x()) + " " +
                 std::to_string(at.y()) + " " + std::to_string(w->width()) + " " + std::to_string(w->height()) + "\n";
        }
    }
    for (int r = 0; r < m_recordModel.Count(); ++r) {
        s += "row=" + std::to_string(r);
        for (const std::string& c : m_recordModel.Row(r).columns) s += "\t" + c;
        s += "\n";
    }
    return s;
}

void CMainFrame::MapFileCommands()
{
    auto notStopping = [this](CCommandState& ui) { ui.Enable(!EngineStopping()); };
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); }, notStopping);
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    MapCommand(ID_EDIT_COPY, [this] { OnCopyFen(); });
    MapCommand(ID_COPY_GAME, [this] { OnCopyGame(); });
    MapCommand(ID_COPY_MOVES, [this] { OnCopyMoves(); });
    MapCommand(ID_EDIT_PASTE, [this] { OnPaste(); }, [this](CCommandState& ui) { ui.Enable(m_canPaste != 0); });
}
