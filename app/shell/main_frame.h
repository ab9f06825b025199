// CMainFrame: the main program's one top-level window. It owns the game, the
// engine process, the docked panes, the status bar, the command bars and the
// tray icon, and it routes every command of the menus, toolbars, accelerators
// and posted messages.
//
// For the parts of the program that plug into the frame (by folder:
// shell/ holds this frame, game/ the game flow, board/ the board view, clock/
// the clocks; a new pane or dialog gets its own class in its concern's folder,
// e.g. panes/, dialogs/, settings/, files/, peer/, link/):
//  - Commands: MapCommand(id, handler, update) registers the handler of a
//    command id and its update rule (enabled/checked), evaluated before a menu
//    shows and on every idle pass for the toolbars. A command with neither a
//    handler nor an update rule is shown disabled. OnCommand(id) runs one;
//    PostCommand(frame, id) queues one (platform/messages.h).
//  - Messages: PostMessage(frame, WM_..., w, l, text) from any thread, the
//    text owned by the message; MapMessage(msg, handler) handles one here.
//    CInputHoldingPump is the wait loop that drops commands and holds input.
//  - Panes: PaneContainer(ID_PANE_RECORD ... ID_PANE_SEARCH) is the empty
//    widget inside each docking pane; SetPaneWidget(id, w) puts a pane's own
//    window into it (the frame keeps ownership through Qt's parent). A pane
//    is its own class over the models (game/game_models.h) and this frame's
//    public interface; the frame creates and wires every pane in one place,
//    CreatePaneWindows (shell/frame_panes.cpp), right after CreateDockingPanes.
//    TrackContextMenu (shell/kovelmora_app.h) shows a pane's context menu.
//  - Menus: Action(id) is the one QAction of a command; MenuAt("128/4/8")
//    a popup of the menu bar by its place (runtime-filled lists).
//  - Board view: CreateBoardView() makes the central widget (board/board_frame.cpp);
//    the view is m_pBoardView.
//  - Texts: ResString(id), MenuText(id, builtIn), DialogText(dlg, ctl, builtIn)
//    in res_strings.h; English lines go into shell/lang/eng.lang.
//  - Settings: GetProfileInt/GetProfileString/WriteProfile... (profile.h),
//    files: ProgramPath(name) (program_folder.h).
#pragma once

#include "board.h"
#include "board_view.h"
#include "connector.h"
#include "game_header.h"
#include "game_models.h"
#include "main_frame_commands.h"
#include "time_control.h"

#include <QFont>
#include <QMainWindow>

#include "engine_process.h"

#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDockWidget;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class CBoardView;
class CBookInfoDlg;
class CLegalMoveTreeDlg;
class CPeerChannel;
class CMessageEvent;
class CMessagePane;
class CMoveRecordDlg;
class CSearchInfoList;
class CThinkBoardDlg;
struct CMessage;

// Steps of start-up and shutdown, recorded in order so a test can check it.
std::vector<std::string>& StartupTrace();
void TraceStep(const std::string& step);

class CMainFrame : public QMainWindow
    , public IEngineListener
{
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // --- creation (called by the application's start-up) ---
    void PreCreateWindow();
    int OnCreate();

    // --- start-up steps of the game controller, the clocks, the board view
    // and the opening books ---
    void ApplyTimeSettings(const char* which);
    bool LoadLastGame();
    void SetPosition(const char* fen);
    void ApplyBoardSettings();
    void SetBoardShowArrows(bool show);
    void SetBoardPosition();
    void LoadTimeSettings();
    void OpenBooks();
    void CloseBooks();
    void SetBookIndexMode(int mode);
    void SetUseBook(int on);
    bool SaveLastGame();
    void LoadSkin(int theme);
    void JoinClipboardChain();
    void LeaveClipboardChain();
    void SetTheme(int theme);
    void ApplySkinFile();
    // The look after a skin change: stores SKIN/THEME, gives the panes the
    // skin's font (ApplyPaneFont) and redraws (settings/).
    void ApplyTheme();
    // The pane font of the skin in use (the menu font, one point smaller),
    // set on the search list and the engine-output pane.
    void ApplyPaneFont();
    // The skin folder: the program folder followed by "Styles/".
    QString GetStylesDir() const;
    void CreateConnectorWindow();
    void StartEngineReader();
    void QuitEngineProcess();
    void StopEngineReader();
    QWidget* CreateBoardView();

    // --- commands ---
    void MapCommand(int id, CommandHandler handler, UpdateHandler update = {});
    void MapCommandRange(int first, int last, std::function<void(int)> handler, std::function<void(CCommandState&)> update = {});
    bool HasCommand(int id) const;
    // Runs the command's handler; false when it has none or is disabled.
    bool OnCommand(int id);
    // The update rule's verdict for a command id.
    CCommandState QueryCommandUI(int id) const;
    // The same for a menu of owner: the owner's handler or rule answers
    // first, then the frame's; a command neither has is disabled.
    CCommandState QueryCommandUI(int id, const ICommandTarget* owner) const;
    // Runs the update rules over a menu and its submenus (last to first).
    void UpdateMenuTree(QMenu* menu, const ICommandTarget* owner = nullptr);
    void UpdateToolbars();
    QAction* Action(int id) const;
    // A popup of the menu bar by its place, e.g. "128/4/8" for the link
    // menu's scheme list (filled at run time); null when there is none.
    QMenu* MenuAt(const std::string& path) const;

    // --- messages ---
    using MessageHandler = std::function<void(const CMessage&)>;
    void MapMessage(unsigned msg, MessageHandler handler);
    // Handles a message: the frame's own messages, then the mapped ones.
    void WindowProc(const CMessage& m);

    // --- panes, status bar ---
    QDockWidget* Pane(int id) const;
    QWidget* PaneContainer(int id) const;
    void SetPaneWidget(int id, QWidget* w);
    void OnShowPane(int id);
    void SetStatusText(const QString& text);
    QString StatusText() const;
    QWidget* BoardWidget() const { return m_boardWidget; }
    // The font of the search list and the engine-output pane: the menu font
    // of the skin in use, one unit smaller.
    const QFont& PaneFont() const { return m_paneFont; }
    QMenu* TrayMenu() const { return m_trayMenu; }
    QToolBar* ToolBar(int id) const;

    // --- window commands ---
    void OnTopMost();
    void SetTopMostBand(bool on);
    bool IsTopMost() const { return m_topMost != 0; }
    void OnHelp();
    void OnMakeBook();
    void OnAutoUpdate();
    bool RunProgram(const std::string& path);
    void OnTrayShowHide();
    // Tells the link the X window the main window shows in now, after a
    // command that may have replaced it.
    void FollowOwnXWindow();
    void SetAppTitle();
    void RedrawAll(QWidget* w);
    void OnCustomize();
    // The settings sheet (F12); after OK the changed pages take effect.
    void OnSettings();
    // The bars' context menu, with the customize sheet at its end.
    QMenu* createPopupMenu() override;

    // --- layout and placement ---
    // Writes (save) or reads (!save) the section "NormalLayout" of the layout
    // document: CommandBars, Shortcuts, Options, DockingPane.
    std::string SaveLayoutXml();
    bool LoadLayoutXml(const std::string& xml);
    bool SaveLayoutFile(const std::string& path);
    bool LoadLayoutFile(const std::string& path);
    // The 44-byte placement record of the window, and applying one.
    std::vector<unsigned char> GetWindowPlacement() const;
    bool SetWindowPlacement(const std::vector<unsigned char>& record);

    // A text description of the window (title, class, menus, toolbars, panes,
    // status text), one item per line; written for tests and support.
    std::string DescribeUi() const;

    // --- shutdown ---
    void OnClose();
    void OnDestroy();

    // --- board link (link/frame_connector.cpp) ---
    // The connector to another client's board, made by CreateConnectorWindow
    // in OnCreate. The first member, so it goes last, before the window itself.
    std::unique_ptr<CConnector> m_connector;

    // --- the Link menu and the connector's messages (link/frame_link.cpp) ---
    // Maps the Link commands and messages, fills the scheme list when it
    // opens, and restores the stored auto-connect (after the connector).
    void CreateLinkMenu();
    void OnWatchMode();
    void OnLinkRedFirst();
    void OnLinkBlackFirst();
    void OnAutoConnect();
    void OnDisconnect();
    // Scan rate 34000-34003 and move delay 34030-34034; another id keeps its
    // index (nothing checked) and changes nothing else.
    void OnScanRate(int id);
    void OnUpdateScanRate(CCommandState& ui) const;
    void OnMoveDelay(int id);
    void OnUpdateMoveDelay(CCommandState& ui) const;
    void OnSelectScheme(int id);
    void OnUpdateSelectScheme(CCommandState& ui) const;
    void OnSchemeManager();
    // Rebuilds the scheme list from the table.
    void OnSchemePopup(QMenu* popup);
    void OnLinkGameStart(const CMessage& m);
    void OnLinkMove(const CMessage& m);
    void OnLinkStopped();
    // Every 2000 ms while auto-connect is on.
    void OnAutoConnectTimer();
    QTimer* m_autoConnectTimer = nullptr;

    // The engine's reports (engine orchestration).
    void OnEngineInfo(const EngineInfoRecord* info) override;
    void OnEngineCurrMove(const EngineProgressRecord* progress) override;
    void OnEngineBestMove(MoveCode best, MoveCode ponder, bool check) override;
    CEngineProcess m_engine;
    EngineInfoRecord m_lastInfo{};

    // --- game controller (frame_game.cpp) ---
    // Plays one move; false when refused, when it ended the game, or when the
    // computer answers from the book.
    bool PlayMove(MoveCode move, bool replaying);
    // A move of the user, the board link or a peer program.
    void OnUserMove(MoveCode move);
    void ResetGameInfo(const char* text);
    void RebuildRecordList();
    void AddRecordRow(const CBoardState& board, MoveCode move, int startSide, bool rebuild);
    void SelectRecordRow(const CBoardState& board);
    // Book list, legal-move tree, result command; true when a legal move exists.
    bool RefreshMoveLists();
    void PlayMoveSound(bool captured);
    // Shows a message of the program in red in the engine-output pane and
    // in the status bar.
    void ShowEngineMessage(const QString& text);

    // --- the thinking board (panes/think_board.cpp) ---
    // Shows a line on the thinking board, creating its window on first use:
    // text is a FEN, then " moves " and the moves in the notation's bytes
    // separated by blanks (or a FEN alone). A non-zero key selects the row of
    // that position; key 0 leaves the choice to SETTINGS/LocateMode.
    void ShowThinkBoard(const QString& title, const std::string& text, std::uint32_t keyLo, std::uint32_t keyHi);
    // WM_HIGHLIGHT_SQUARE: the move pane highlights the moves from square and shows the first.
    void HighlightSquareMoves(int square);
    // Shows a whole game on the thinking board (keys as above).
    void ShowSmallBoard(const QString& title, const CBoardState* game, std::uint32_t keyLo, std::uint32_t keyHi);
    bool IsEngineThinking() const { return m_engine.m_bThinking != 0; }
    // F7: the current position alone; and the whole game at its current ply.
    void OnThinkBoard();
    void OnSmallBoard();

    // --- engine orchestration (frame_engine.cpp) ---
    void RestartEngine();
    void SendEngineCommand(const std::string& command);
    void StartPonder(MoveCode reply);
    void StartAnalysis();
    void StopEngine();
    void MoveNow();
    bool TryBookMove();
    void CheckPreStepDepth();
    void OnComputerRed();
    void OnComputerBlack();
    void OnAnalysisMode();
    void OnTogglePonder();
    void OnToggleUseBook();
    // "啟用開局庫所有招法": every move of the listed book enabled again.
    void OnEnableAllBookMoves();
    void OnEvaluatePosition();
    void OnRestartEngine();
    // An engine event queued by the reader thread reaches the frame.
    void OnEngineEvent(const EngineEvent& event);
    // The engine ended on its own: the computer stops playing.
    void OnEngineDied();
    bool EngineStopping() const;
    // True once the window has been asked to close (from then on no game
    // step runs, also in code that was waiting for the engine).
    bool Closing() const { return m_closing; }
    // Menu commands and update rules of the game and the engine.
    void MapGameCommands();

    // --- navigation, take-back and results (frame_navigation.cpp) ---
    void GotoPly(int ply);
    void StepBack(int n);
    void StepForward(int n);
    void OnTakeBack();
    void EndGame(int result);
    void StartNextAutoGame();
    void OnAutoNewGame();
    void ClearEngineState();
    void MapNavigationCommands();
    // The board view reaches the game through these (frame_wiring.cpp).
    void PlugIntoBoardView();

    // --- position set-up (dialogs/frame_edit_position.cpp) ---
    // Command 32835: a new game from a position the user sets up.
    void OnEditPosition();
    void MapEditPositionCommand();
    // Plies that can be stepped forward.
    int RedoCount() const;

    // --- game files, the last game and the clipboard (files/) ---
    // Replaces the current game: keeps LastGame.pgn in log/ when the game
    // changed since it was set; false when that copy failed (reported).
    bool ArchiveLastGame();
    void OnFileNew();
    void OnFileOpen();
    // Opens a game file (path in file-system bytes); false when refused.
    bool OpenGameFile(const std::string& path);
    void OnFileSave();
    // The game as LastGame.pgn holds it (program bytes).
    std::string BuildGameText();
    // The analysis columns of a saved game text read back into the record.
    void LoadRecordComments(const std::string& text);
    void LoadRecordCommentsFromFile(const std::string& path);
    void OnCopyFen();
    void OnCopyGame();
    void OnCopyMoves();
    void OnPaste();
    void CheckClipboard();
    void MapFileCommands();
    // The game's part of DescribeUi: board, plies, record rows, result, paste.
    std::string DescribeGame() const;
    // The panes' part of DescribeUi: where their windows and rows are, the
    // search rows on top, the thinking board's line and row.
    std::string DescribePanes() const;
    bool m_lastGameUnread = false;    // LastGame.pgn was there at start but did not load
    QString m_archiveFailure;         // why the replaced game is not in log/ (shown by SetPosition)

    // The pane windows (made by CreatePaneWindows; the thinking board on first show).
    CMoveRecordDlg* m_recordPane = nullptr;
    CMessagePane* m_enginePane = nullptr;
    CSearchInfoList* m_searchList = nullptr;
    CThinkBoardDlg* m_thinkBoard = nullptr;
    CBookInfoDlg* m_bookPane = nullptr;
    CLegalMoveTreeDlg* m_treePane = nullptr;

    CRecordModel m_recordModel;       // the record pane's rows
    CBookMoveModel m_bookModel;       // the book pane's rows
    CMoveTreeModel m_treeModel;       // the legal-move tree
    COutputModel m_engineOutput;      // the engine-output pane's text
    CSearchInfoModel m_searchInfo;    // the search-information list
    CGameHeader m_gameHeader;
    MoveCode m_ponderedMove = 0;
    bool m_ponderSearchOpen = false;  // a ponder search runs and got no "ponderhit"
    bool m_infiniteSearchOpen = false; // a "go infinite" search runs and was not stopped
    int m_stopWaitMs = 3000;          // longest wait of StopEngine for "bestmove"
    std::string m_lastSoundFile;      // the sound file last played (empty: none)

    // Members shared with other parts of the program.
    CBoardView* m_pBoardView = nullptr;
    CBoardState m_game{};
    CBoardState m_savedEngineBoard{};
    std::string m_resultText;
    int m_followBookCount = 20;
    int m_computerRed = 0, m_computerBlack = 0;
    int m_computerPonder = 1;
    int m_analysis = 0;
    int m_autoNewGame = 0;
    int m_topMost = 0;
    int m_autoLoadBookInfo = 0;
    int m_earlyMoveCounter = 5;
    int m_canPaste = 0;
    int m_theme = 2;
    int m_scanRate = 0, m_moveDelay = 0; // the Link menu's scan-rate and move-delay indexes
    int m_gameChanged = 0;
    int m_lastBestMoveCheck = 0;
    QString m_lineFormats[4];
    CTimeControl m_timeControl;
    // --- the peer program (peer/frame_peer.cpp) ---
    void StartPeerChannel();
    void StopPeerChannel();
    void OnCopyData(int sender, const std::string& packet);
    void OnProcessCopyData();
    bool SendCopyData(int target, const std::string& text);
    void SendMoveToPeer(MoveCode move);
    void SendLineToPeer(const std::string& notationLine);
    CPeerChannel* PeerChannel() const { return m_peerChannel; }
    int m_peerWnd = 0;  // the last sender's connection; 0 before the first command
    std::deque<std::string> m_copyDataQueue;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void CreateStatusBar();
    void CreateDockingPanes();
    void CreatePaneWindows();
    // Deletes the pane windows and unplugs them, before the members they show go.
    void DestroyPaneWindows();
    void CreateCommandBars();
    void CreateTrayIcon();
    void MapFrameCommands();
    QMenu* BuildMenu(const std::vector<MenuItemDef>& items, QWidget* parent, const std::string& path);

    QFont m_paneFont;
    QLabel* m_statusLabel = nullptr;
    QString m_statusText;           // the status text the label takes next
    bool m_statusPending = false;   // the label takes it in this pass of the event loop
    QWidget* m_boardWidget = nullptr;
    std::map<int, QDockWidget*> m_panes;
    std::map<int, QWidget*> m_paneContainers;
    std::map<int, QToolBar*> m_toolbars;
    std::map<int, QAction*> m_actions;
    std::map<int, CommandEntry> m_commands;
    std::map<unsigned, MessageHandler> m_messageHandlers;
    std::map<std::string, QMenu*> m_menus;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QTimer* m_idleTimer = nullptr;
    bool m_closing = false;
    bool m_destroyed = false;
    bool m_lastGameFinal = false;  // written by OnDestroy: no later save replaces it
    CPeerChannel* m_peerChannel = nullptr;
    bool m_peerCommandRunning = false;
};

// Move texts of the notation (in the language's code page) as UTF-8, the
// form the frame's lists and status line hold.
std::string NotationUtf8(const std::string& notation);
// The number of the frame's "PROCESS_COPY_DATA" message (registered at start).
unsigned RegisterProcessCopyDataMessage();
// The code page of those bytes: 950 when the Big5 set is selected, else 936
// (whatever the language: cht.lang may have failed to load).
int NotationByteCodePage();

// The application's main window (null before start-up made it).
CMainFrame* MainFrame();
