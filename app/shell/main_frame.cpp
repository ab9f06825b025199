/*
 * Builds the main window, runs its commands and messages, and shuts it down. The constructor reads
 * settings, OnCreate makes the widgets and starts the services, and closeEvent leads through
 * OnClose and OnDestroy, which save the state. Menus, toolbars and shortcuts share one QAction per
 * command id; its trigger goes to OnCommand, which finds the id in m_commands, asks its update
 * rule and then runs its handler. Posted messages enter through event and reach the same OnCommand
 * or, by WindowProc, the mapped message handlers. DescribeUi puts the resulting state into text.
 */
#include "main_frame.h"

#include "connector.h"
#include "customize_dlg.h"
#include "destroyed_window_closer.h"
#include "engine_ini.h"
#include "kovelmora_app.h"
#include "message_box.h"
#include "messages.h"
#include "placement.h"
#include "profile.h"
#include "program_folder.h"
#include "regular_files.h"
#include "resource_ids.h"
#include "shell.h"
#include "res_strings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QChildEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// Set by the constructor and cleared by the destructor, so MainFrame() gives null before and after
// the frame's life and callers have to test it.
CMainFrame* g_mainFrame = nullptr;

// The five docking panes: id, built-in title, initial size, bottom dock.
struct PaneDef {
    // One number serves three times: as string id of the title, as key of the pane maps and as the
    // command that shows or hides the pane.
    int id;
    int width, height;
    bool bottom;
};
// The order counts: CreateDockingPanes tabs each pane that is not at the bottom onto the one
// before it.
const PaneDef kPanes[] = {
    {ID_PANE_RECORD, 300, 300, false}, {ID_PANE_BOOK, 300, 300, false}, {ID_PANE_TREE, 100, 300, false},
    {ID_PANE_ENGINE, 300, 300, false}, {ID_PANE_SEARCH, 300, 300, true},
};

// "Save\tCtrl+S" becomes "Save". Without a tab indexOf gives -1, and left(-1) returns the whole
// string.
QString StripAccelText(const QString& s) { return s.left(s.indexOf('\t')); }

QIcon ToolbarIcon(int id)
{
    QString path = QString::fromStdString(ProgramPath("png/toolbar/" + std::to_string(id) + ".png"));
    return LoadIconFile(path);
}

} // namespace

// The list is made at the first call, so a step can be traced from any point of the start-up
// without regard to the order of static objects.
std::vector<std::string>& StartupTrace()
{
    static std::vector<std::string> trace;
    return trace;
}

void TraceStep(const std::string& step) { StartupTrace().push_back(step); }

CMainFrame* MainFrame() { return g_mainFrame; }

// ---------------------------------------------------------------------------
// Construction

CMainFrame::CMainFrame()
{
    // Registered first, so that code called from the rest of the constructor already finds the
    // frame through MainFrame().
    g_mainFrame = this;
    setObjectName(QStringLiteral("KovelmoraMainWnd"));
    TraceStep("frame:settings");
    m_autoLoadBookInfo = GetProfileInt("BOOKINFO", "AutoLoadBookInfo", 0);
    SetBookIndexMode(GetProfileInt("SETTINGS", "BookIndex", 0));

    // m_game is borrowed to read the start position for m_savedEngineBoard and is then emptied.
    // InitInstance gives it its real position after OnCreate.
    BoardFromFen(m_game, StartFen);
    m_savedEngineBoard = m_game;
    m_game = CBoardState{};

    m_computerRed = m_computerBlack = 0;
    m_computerPonder = GetProfileInt("SETTINGS", "ComputerPonder", 1);
    m_autoNewGame = GetProfileInt("SETTINGS", "AutoNewGame", 0);
    m_analysis = m_topMost = m_gameChanged = 0;
    m_pBoardView = nullptr;

    // A missing HashSize counts as 64 and gives no warning; 4 does. In quiet mode the step is
    // traced but no box is shown.
    if (GetProfileInt("SETTINGS", "HashSize", 64) <= 4) {
        TraceStep("frame:hash-warning");
        if (!CKovelmoraApp::Quiet())
            ShowMessageBox(nullptr, QMessageBox::Warning, ResString(IDS_NOTICE), ResString(IDS_HASH_TOO_SMALL));
    }
    m_earlyMoveCounter = 5;
    OpenBooks();
    m_theme = GetProfileInt("SKIN", "THEME", 2);
    LoadSkin(m_theme);
    // The stored choices (a value out of range checks no item; clamped so
    // the command id cannot overflow).
    m_scanRate = 0;
    // The stored value is an offset from the first command id: 2 gives ID_SCAN_RATE_FIRST + 2, and
    // 5000 is cut to 1000. The delay below works the same way.
    OnScanRate(ID_SCAN_RATE_FIRST + std::clamp(GetProfileInt("SETTINGS", "SCAN_TICK", 0), -1000, 1000));
    m_moveDelay = 0;
    OnMoveDelay(ID_MOVE_DELAY_FIRST + std::clamp(GetProfileInt("SETTINGS", "DELAY_TICK", 0), -1000, 1000));
    LoadTimeSettings();

    TraceStep("frame:WriteEngineIni");
    CEngineSettings engine;
    engine.Load();
    engine.WriteEngineIni();
}

CMainFrame::~CMainFrame()
{
    TraceStep("frame:destructor");
    // The function set in OnCreate calls UpdateToolbars on this frame, so it is taken back before
    // anything is torn down.
    CInputHoldingPump::SetCommandStateUpdate({});
    // The windows that show the frame's members go first, and the docks no
    // longer reach the frame while Qt deletes them.
    for (auto& [id, dock] : m_panes) disconnect(dock->toggleViewAction(), nullptr, this, nullptr);
    DestroyPaneWindows();
    CloseBooks();
    // After an ordinary close OnDestroy has already stopped the reader and the peer channel, so
    // both must bear a second call. A frame deleted without being closed, as after a failed
    // OnCreate, has them stopped here.
    StopEngineReader();
    StopPeerChannel();
    if (m_trayIcon) {
        m_trayIcon->hide();
        delete m_trayIcon;
        m_trayIcon = nullptr;
    }
    if (g_mainFrame == this) g_mainFrame = nullptr;
}

void CMainFrame::PreCreateWindow()
{
    TraceStep("frame:PreCreateWindow");
    // The window class name is the X11 WM_CLASS, set for the application
    // before its first window exists (see CKovelmoraApp::InitInstance).
    QString icon = QString::fromStdString(ProgramPath("png/velmora.png"));
    if (const QIcon i = LoadIconFile(icon); !i.isNull()) setWindowIcon(i);
    // n is the count before this run: the first two runs (0 and 1) start at 600x470, the later
    // ones at 800x600. A placement restored by InitInstance replaces this size.
    int n = GetProfileInt("SETTINGS", "ExecuteCount", 0);
    WriteProfileInt("SETTINGS", "ExecuteCount", n + 1);
    if (n <= 1) resize(600, 470);
    else resize(800, 600);
}

int CMainFrame::OnCreate()
{
    TraceStep("frame:OnCreate");
    // Painting stays off while the window is put together; InitInstance turns it on again just
    // before it shows the frame.
    setUpdatesEnabled(false);
    setAcceptDrops(true);
    SetAppTitle();
    setMinimumSize(330, 121);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);

    CreateStatusBar();
    TraceStep("frame:panes-windows");
    m_boardWidget = CreateBoardView();
    if (m_boardWidget) setCentralWidget(m_boardWidget);

    TraceStep("frame:command-bars");
    // The four calls fill one map. MapCommand overwrites what an earlier call gave for the same
    // id, so where two of them share an id the later one wins.
    MapFrameCommands();
    MapGameCommands();
    MapEditPositionCommand();
    MapFileCommands();
    CreateCommandBars();
    TraceStep("frame:docking-panes");
    CreateDockingPanes();
    CreatePaneWindows();

    SetUseBook(GetProfileInt("SETTINGS", "Usebook", 1));
    m_topMost = GetProfileInt("SETTINGS", "TopMost", 0);
    // Applied directly and not through OnTopMost, which would flip the stored choice and write it
    // back.
    SetTopMostBand(m_topMost != 0);
    // The four formats are read from consecutive string ids, beginning at IDS_LINE_PROGRESS, so
    // those ids have to stay together.
    for (int i = 0; i < 4; ++i) m_lineFormats[i] = ResString(IDS_LINE_PROGRESS + i);

    TraceStep("frame:engine-reader");
    StartEngineReader();
    JoinClipboardChain();
    SetTheme(m_theme);
    ApplySkinFile();
    CreateConnectorWindow();
    CreateLinkMenu();
    StartPeerChannel();
    TraceStep("frame:tray");
    CreateTrayIcon();

    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(250);
    // Game, engine and panes can change without a command being run, so the states are asked again
    // every 250 ms. A hidden window is passed over.
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        if (isVisible()) UpdateToolbars();
    });
    m_idleTimer->start();
    // A click or key held through a wait for the engine finds the commands
    // enabled as they are when it is handed over, not as during the wait.
    CInputHoldingPump::SetCommandStateUpdate([this] { UpdateToolbars(); });
    // InitInstance takes any other result as a failure and deletes the frame.
    return 0;
}

void CMainFrame::CreateStatusBar()
{
    TraceStep("frame:status-bar");
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar%1").arg(IDW_STATUS_BAR));
    m_statusLabel = new QLabel(ResString(IDS_ENGINE_INFO), bar);
    m_statusLabel->setObjectName(QStringLiteral("Indicator%1").arg(ID_INDICATOR_ENGINE));
    m_statusLabel->setMinimumWidth(0);
    // The stretch of 1 gives the label the free width of the bar.
    bar->addWidget(m_statusLabel, 1);
}

void CMainFrame::SetStatusText(const QString& text)
{
    if (!m_statusLabel) return;
    // An engine reports progress thousands of times a second: the label
    // takes the latest text once per pass of the event loop.
    m_statusText = text;
    // Three calls with "a", "b" and "c" before the event loop turns queue one update, and that
    // shows "c".
    if (m_statusPending) return;
    m_statusPending = true;
    // With the frame as context object, a shot still waiting when the frame is destroyed is
    // dropped.
    QTimer::singleShot(0, this, [this] {
        m_statusPending = false;
        if (m_statusLabel) m_statusLabel->setText(m_statusText);
    });
}

// Gives the waiting text if there is one, so a caller reads what was set last even before the
// label shows it.
QString CMainFrame::StatusText() const
{
    if (!m_statusLabel) return QString();
    return m_statusPending ? m_statusText : m_statusLabel->text();
}

void CMainFrame::CreateDockingPanes()
{
    QDockWidget* previous = nullptr;
    for (const PaneDef& p : kPanes) {
        auto* dock = new QDockWidget(ResString(p.id), this);
        // Made from the id, so the name is the same in every language, unlike the title.
        dock->setObjectName(QStringLiteral("Pane%1").arg(p.id));
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        auto* container = new QWidget(dock);
        container->setObjectName(QStringLiteral("PaneContainer%1").arg(p.id));
        auto* lay = new QVBoxLayout(container);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        container->resize(p.width, p.height);
        dock->setWidget(container);
        addDockWidget(p.bottom ? Qt::BottomDockWidgetArea : Qt::RightDockWidgetArea, dock);
        if (!p.bottom) {
            // Tabs the record, book, tree and engine panes into one place on the right. The search
            // pane skips this and keeps the bottom to itself.
            if (previous) tabifyDockWidget(previous, dock);
            previous = dock;
        }
        m_panes[p.id] = dock;
        m_paneContainers[p.id] = container;
        // A dock closed by its own button runs no command, so its toolbar mark is brought up to
        // date from here. The destructor cuts this connection before the docks go.
        connect(dock->toggleViewAction(), &QAction::toggled, this, [this] { UpdateToolbars(); });
    }
    // The sizes are set when all docks are in place: 300 wide for the right-hand group and 150
    // high for the bottom one.
    resizeDocks({m_panes[ID_PANE_RECORD]}, {300}, Qt::Horizontal);
    resizeDocks({m_panes[ID_PANE_SEARCH]}, {150}, Qt::Vertical);
    m_panes[ID_PANE_RECORD]->raise();
}

// Looks up with find because operator[] would add an empty entry for an unknown id; such an id
// gives null.
QDockWidget* CMainFrame::Pane(int id) const
{
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second;
}

QWidget* CMainFrame::PaneContainer(int id) const
{
    auto it = m_paneContainers.find(id);
    return it == m_paneContainers.end() ? nullptr : it->second;
}

// Puts w into the pane's container, which becomes its Qt parent and so deletes it unless somebody
// else does first. An unknown id or a null widget changes nothing.
void CMainFrame::SetPaneWidget(int id, QWidget* w)
{
    QWidget* c = PaneContainer(id);
    if (!c || !w) return;
    QLayout* lay = c->layout();
    while (QLayoutItem* item = lay->takeAt(0)) {
        // Deleting the layout item does not delete its widget. A former widget stays a hidden
        // child of the container.
        if (item->widget()) item->widget()->hide();
        delete item;
    }
    w->setParent(c);
    lay->addWidget(w);
    // setParent hides a widget, so it has to be shown again even if it was visible before.
    w->show();
}

void CMainFrame::OnShowPane(int id)
{
    QDockWidget* pane = Pane(id);
    if (!pane) return;
    if (pane->isHidden()) {
        pane->show();
        pane->raise();
    } else {
        // Closing a dock hides it without destroying it, so the same command can show it again
        // with its contents.
        pane->close();
    }
    // The focus goes back to the board in both cases, so keys keep reaching it after the command.
    if (m_boardWidget) m_boardWidget->setFocus();
}

QToolBar* CMainFrame::ToolBar(int id) const
{
    auto it = m_toolbars.find(id);
    return it == m_toolbars.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Command bars

QMenu* CMainFrame::BuildMenu(const std::vector<MenuItemDef>& items, QWidget* parent, const std::string& path)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::fromStdString("Menu" + path));
    // The path is the key that MenuAt looks for. Submenus add their own entries as the recursion
    // goes down.
    m_menus[path] = menu;
    int index = 0;
    for (const MenuItemDef& d : items) {
        if (d.IsSeparator()) {
            menu->addSeparator();
        } else if (d.IsPopup()) {
            // Separators count in the index too: a popup that is the third entry of menu "128/1"
            // gets the path "128/1/2". Inserting an entry therefore renames the popups after it,
            // and the paths also serve as text keys.
            std::string sub = path + "/" + std::to_string(index);
            QMenu* child = BuildMenu(d.children, menu, sub);
            child->setTitle(PopupText(d.titleKey ? d.titleKey : sub, QString::fromUtf8(d.text)));
            menu->addMenu(child);
        } else {
            menu->addAction(Action(d.id));
        }
        ++index;
    }
    // The states are asked afresh each time the menu is about to open, so a menu needs no updating
    // while it is closed.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenuTree(menu); });
    return menu;
}

void CMainFrame::CreateCommandBars()
{
    // One action per command id; the menus, toolbars and accelerators share it.
    std::map<int, QString> texts;
    std::function<void(const std::vector<MenuItemDef>&)> collect = [&](const std::vector<MenuItemDef>& items) {
        for (const MenuItemDef& d : items) {
            // The first text found for an id is kept, so the main menu, collected first, goes
            // before the tray menu.
            if (d.id > 0 && !texts.count(d.id)) texts[d.id] = QString::fromUtf8(d.text);
            collect(d.children);
        }
    };
    collect(MainMenuDef());
    collect(TrayMenuDef());
    texts[ID_TOOLS_CUSTOMIZE] = QString::fromUtf8("自定義(&C)...");
    for (int id : AllCommandIds()) {
        // An id with no collected text brings its own number as the text.
        QString text = MenuText(id, texts.count(id) ? texts[id] : QString::number(id));
        // Qt draws the shortcut beside a menu item by itself, so a key left in the text after the
        // tab would be shown twice.
        auto* a = new QAction(StripAccelText(text), this);
        a->setObjectName(QStringLiteral("Command%1").arg(id));
        a->setData(id);
        a->setIcon(ToolbarIcon(id));
        a->setIconVisibleInMenu(true);
        a->setShortcutContext(Qt::WindowShortcut);
        // Goes to OnCommand and not straight to the handler, so the closing check and the update
        // rule apply to each way of starting a command.
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_actions[id] = a;
        addAction(a);  // accelerators work while the menus are closed
    }
    std::map<int, QList<QKeySequence>> keys;
    // Keys are gathered per id first because setShortcuts replaces the whole list; setting them
    // one at a time would keep just the last.
    for (const AcceleratorDef& acc : AcceleratorTable()) keys[acc.id].append(QKeySequence(QString::fromLatin1(acc.key)));
    for (auto& [id, list] : keys)
        if (QAction* a = Action(id)) a->setShortcuts(list);

    // Menu bar from menu 128.
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar%1").arg(IDR_MAINFRAME));
    bar->setWindowTitle(ResString(IDS_MENUBAR));
    const auto& def = MainMenuDef();
    for (size_t i = 0; i < def.size(); ++i) {
        std::string path = std::to_string(IDR_MAINFRAME) + "/" + std::to_string(i);
        QMenu* m = BuildMenu(def[i].children, bar, path);
        m->setTitle(PopupText(path, QString::fromUtf8(def[i].text)));
        bar->addMenu(m);
    }

    // Toolbars 128 and 161, the second beside the first.
    for (int tb : {int(IDR_MAINFRAME), int(IDR_TOOLBAR_MOVES)}) {
        auto* t = new QToolBar(ResString(tb == IDR_MAINFRAME ? IDS_TOOLBAR_MAIN : IDS_TOOLBAR_MOVES), this);
        t->setObjectName(QStringLiteral("ToolBar%1").arg(tb));
        t->setIconSize(QSize(16, 16));
        for (int id : ToolbarDef(tb)) {
            // An id of 0 in the toolbar table stands for a separator.
            if (id == 0) t->addSeparator();
            else t->addAction(Action(id));
        }
        addToolBar(Qt::TopToolBarArea, t);
        m_toolbars[tb] = t;
    }
}

void CMainFrame::CreateTrayIcon()
{
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TrayMenu%1").arg(IDR_TRAY_MENU));
    for (const MenuItemDef& d : TrayMenuDef()) {
        if (d.IsSeparator()) m_trayMenu->addSeparator();
        else m_trayMenu->addAction(Action(d.id));
    }
    connect(m_trayMenu, &QMenu::aboutToShow, this, [this] { UpdateMenuTree(m_trayMenu); });
    // The menu is made even without a system tray, but m_trayIcon is then left unset, and users of
    // it have to test it.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setToolTip(QStringLiteral("Velmora"));
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->show();
}

// ---------------------------------------------------------------------------
// Commands

void CMainFrame::MapCommand(int id, CommandHandler handler, UpdateHandler update)
{
    // Creates the entry if needed. An empty handler or rule leaves the one already there, so the
    // two can be mapped by separate calls.
    CommandEntry& e = m_commands[id];
    if (handler) e.handler = std::move(handler);
    if (update) e.update = std::move(update);
}

void CMainFrame::MapCommandRange(int first, int last, std::function<void(int)> handler, std::function<void(CCommandState&)> update)
{
    // Both ends belong to the range: 100 to 102 maps three commands. Each gets its own handler
    // with its id bound in, while the shared rule can tell them apart by ui.id.
    for (int id = first; id <= last; ++id) {
        CommandHandler h;
        if (handler) h = [handler, id] { handler(id); };
        MapCommand(id, h, update);
    }
}

bool CMainFrame::HasCommand(int id) const
{
    auto it = m_commands.find(id);
    // An entry with just an update rule, like that of ID_BOOK_GAME_REPLAY, does not count as a
    // command.
    return it != m_commands.end() && it->second.handler;
}

CCommandState CMainFrame::QueryCommandUI(int id) const
{
    CCommandState ui;
    ui.id = id;
    auto it = m_commands.find(id);
    if (it == m_commands.end()) {
        // An id that was not mapped at all is reported as disabled, which greys its menu item.
        ui.enabled = false;
        return ui;
    }
    // Without an update rule, a command is enabled when it has a handler.
    ui.enabled = static_cast<bool>(it->second.handler);
    // The rule starts from that default and may change it either way; a rule that sets just the
    // check mark leaves it as it is.
    if (it->second.update) it->second.update(ui);
    return ui;
}

CCommandState CMainFrame::QueryCommandUI(int id, const ICommandTarget* owner) const
{
    CCommandState ui;
    ui.id = id;
    // A false answer means that the owner does not know the id. What it may have put into ui is
    // dropped and the frame starts from a fresh state.
    if (owner && owner->QueryOwnCommand(id, ui)) return ui;
    return QueryCommandUI(id);
}

bool CMainFrame::OnCommand(int id)
{
    if (m_closing) return false;  // a closing window runs no command
    auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->second.handler) return false;
    // The state shown by the action can be up to a timer tick old, and a posted command has no
    // action to hold it back, so the rule is asked again here.
    if (!QueryCommandUI(id).enabled) return false;
    CommandHandler h = it->second.handler;  // the handler may remap commands
    h();
    // The handler may have changed what other commands depend on, so the bars follow at once and
    // do not wait for the timer.
    UpdateToolbars();
    return true;
}

QMenu* CMainFrame::MenuAt(const std::string& path) const
{
    auto it = m_menus.find(path);
    return it == m_menus.end() ? nullptr : it->second;
}

QAction* CMainFrame::Action(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

namespace {
void ApplyUi(QAction* a, const CCommandState& ui)
{
    a->setEnabled(ui.enabled);
    // Once checkable, an action stays so, which lets a later state of 0 show as unchecked. One
    // that was not checkable and has no check now stays plain.
    bool checkable = ui.check != 0 || a->isCheckable();
    a->setCheckable(checkable);
    // setChecked does not emit triggered, so showing a state cannot run the command.
    if (checkable) a->setChecked(ui.check != 0);
    // An empty text means that the rule has nothing to say about it, and the present label stays.
    if (!ui.text.isEmpty()) a->setText(ui.text);
}
} // namespace

void CMainFrame::UpdateMenuTree(QMenu* menu, const ICommandTarget* owner)
{
    if (!menu) return;
    // Works on a copy of the list, so the loop keeps its footing if the menu's own list changes
    // meanwhile.
    const QList<QAction*> items = menu->actions();
    for (int i = items.size() - 1; i >= 0; --i) {
        QAction* a = items[i];
        if (a->menu()) {
            // A submenu is gone through with the same owner; its title action has no command state
            // of its own.
            UpdateMenuTree(a->menu(), owner);
            continue;
        }
        if (a->isSeparator()) continue;
        bool ok = false;
        int id = a->data().toInt(&ok);
        if (ok && id) ApplyUi(a, QueryCommandUI(id, owner));
    }
}

void CMainFrame::UpdateToolbars()
{
    for (auto& [id, t] : m_toolbars)
        for (QAction* a : t->actions()) {
            bool ok = false;
            int cmd = a->data().toInt(&ok);
            if (ok && cmd) ApplyUi(a, QueryCommandUI(cmd));
        }
    // Accelerators of commands that are not on a toolbar follow the rules too.
    for (auto& [id, a] : m_actions) {
        // These have to be kept up to date even with no menu open, because Qt ignores the shortcut
        // of a disabled action. An action left disabled would make its key dead.
        if (!a->shortcuts().isEmpty()) ApplyUi(a, QueryCommandUI(id));
    }
}

void CMainFrame::MapFrameCommands()
{
    for (const PaneDef& p : kPanes) {
        int id = p.id;
        MapCommand(id, [this, id] { OnShowPane(id); }, [this, id](CCommandState& ui) {
            QDockWidget* pane = Pane(id);
            // isHidden speaks of the dock alone, so the mark stays right while the whole window is
            // hidden in the tray; isVisible would be false then.
            ui.SetCheck(pane && !pane->isHidden() ? 1 : 0);
        });
    }
    MapCommand(ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
               [this](CCommandState& ui) { ui.SetCheck(statusBar()->isHidden() ? 0 : 1); });
    MapCommand(ID_VIEW_TOOLBAR,
               [this] {
                   if (QToolBar* t = ToolBar(IDR_MAINFRAME)) t->setVisible(t->isHidden());
               },
               [this](CCommandState& ui) {
                   QToolBar* t = ToolBar(IDR_MAINFRAME);
                   ui.SetCheck(t && !t->isHidden() ? 1 : 0);
               });
    MapCommand(ID_VIEW_TOPMOST, [this] { OnTopMost(); }, [this](CCommandState& ui) { ui.SetCheck(m_topMost ? 1 : 0); });
    MapCommand(ID_HELP_README, [this] { OnHelp(); });
    MapCommand(ID_FILE_MAKE_BOOK, [this] { OnMakeBook(); });
    MapCommand(ID_HELP_AUTO_UPDATE, [this] { OnAutoUpdate(); });
    MapCommand(ID_TRAY_SHOW_HIDE, [this] { OnTrayShowHide(); });
    MapCommand(ID_TOOLS_CUSTOMIZE, [this] { OnCustomize(); });
    MapCommand(ID_SETTINGS, [this] { OnSettings(); });
    // Takes the same way out as the window's close button, through closeEvent, so everything is
    // saved.
    MapCommand(ID_APP_EXIT, [this] { close(); });
    MapCommand(ID_APP_ABOUT, [] {
        if (CKovelmoraApp* app = CKovelmoraApp::Instance()) app->OnAppAbout();
    });
    // The book-game replay lives in the book pane; in the frame it is off.
    MapCommand(ID_BOOK_GAME_REPLAY, {}, [](CCommandState& ui) { ui.Enable(false); });
}

// ---------------------------------------------------------------------------
// Messages

void CMainFrame::MapMessage(unsigned msg, MessageHandler handler) { m_messageHandlers[msg] = std::move(handler); }

bool CMainFrame::event(QEvent* e)
{
    if (e->type() == CMessageEvent::EventType()) {
        const CMessage& m = static_cast<CMessageEvent*>(e)->message;
        // WM_COMMAND goes no further than OnCommand: a handler mapped for it with MapMessage would
        // not be called from here.
        if (m.msg == WM_COMMAND) OnCommand(static_cast<int>(m.wParam));
        else WindowProc(m);
        e->accept();
        return true;
    }
    // The tabs of the panes that share a place show their whole titles: the
    // place is made as wide as they need, in any font.
    if (e->type() == QEvent::ChildPolished)
        if (auto* bar = qobject_cast<QTabBar*>(static_cast<QChildEvent*>(e)->child())) {
            // ChildPolished comes when the child is fully built; at ChildAdded the cast to QTabBar
            // could still fail. The event then goes on to QMainWindow as usual.
            bar->setElideMode(Qt::ElideNone);
            bar->setUsesScrollButtons(false);
        }
    return QMainWindow::event(e);
}

void CMainFrame::WindowProc(const CMessage& m)
{
    switch (m.msg) {
    case WM_REPAINT_BOARD:
        if (m_boardWidget) m_boardWidget->update();
        break;
    case WM_LINK_STOP:
        // Another wParam causes nothing here, but still reaches a handler mapped for the message.
        if (m.wParam == 0) OnLinkStopped();
        break;
    default:
        break;
    }
    // Runs in addition to the switch, so a message dealt with above can have a mapped handler as
    // well.
    auto it = m_messageHandlers.find(m.msg);
    if (it != m_messageHandlers.end()) it->second(m);
}

// ---------------------------------------------------------------------------
// Window commands

// Qt moves a shown window to the other band by giving it a new X window
// (a hidden one gets it when shown again); the old window's destruction is
// the program's own, not a close. Qt puts the new window where the old
// one's frame was, which a window manager then frames again lower down:
// the window's own place (its inside, without the frame) is kept instead.
// A window manager (it frames the window) maximises the new window again
// and keeps the normal place given for when it is restored; with none,
// "maximised" changes nothing and the window keeps the size it has.
void CMainFrame::SetTopMostBand(bool on)
{
    // Everything is read before setWindowFlag, which hides the window and may replace its native
    // one.
    const bool visible = isVisible();
    const Qt::WindowStates state = windowState();
    const bool framed = windowHandle() && !windowHandle()->frameMargins().isNull();
    QRect place = geometry();
    // A maximised window inside a manager's frame, say 1920x1080 with a normal place of 800x600,
    // hands on the 800x600, so that restoring it later gives that size. Without a frame the
    // present geometry is kept.
    if ((state & (Qt::WindowMaximized | Qt::WindowFullScreen)) && framed && normalGeometry().isValid())
        place = normalGeometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        // Place and state are set before show, so the new window appears with both. A hidden
        // window is left hidden.
        setGeometry(place);
        setWindowState(state);
        show();
    }
    FollowOwnXWindow();
}

void CMainFrame::OnTopMost()
{
    m_topMost = !m_topMost;
    SetTopMostBand(m_topMost != 0);
    // Stored at once and not at the close, so the choice survives a program that is killed.
    WriteProfileInt("SETTINGS", "TopMost", m_topMost);
}

void CMainFrame::OnHelp() { ShellOpen(ProgramPath("readme.chm")); }
void CMainFrame::OnMakeBook() { ShellOpen(ProgramPath("tomewright")); }
bool CMainFrame::RunProgram(const std::string& path) { return ShellOpen(path); }
void CMainFrame::OnAutoUpdate() { RunProgram(ProgramPath("rezazuzir")); }

void CMainFrame::OnTrayShowHide()
{
    if (isVisible()) hide();
    else show();
    // A band changed while the window was hidden takes effect when it is shown, with a new X
    // window, so the connector has to be told here too.
    FollowOwnXWindow();
}

void CMainFrame::FollowOwnXWindow()
{
    // OnCreate sets the band before it makes the connector, so the pointer may still be null. The
    // X window id means something on the xcb platform alone.
    if (m_connector && QGuiApplication::platformName() == QLatin1String("xcb"))
        m_connector->Desktop().SetOwnWindow(CDestroyedWindowCloser::CurrentXWindow(this));
}

void CMainFrame::SetAppTitle() { setWindowTitle(ResString(IDS_APP_TITLE)); }

void CMainFrame::RedrawAll(QWidget* w)
{
    if (!w) return;
    w->update();
    for (QWidget* child : w->findChildren<QWidget*>()) child->update();
    // update just queues a paint, while repaint paints w before returning. The children, found at
    // every depth, were queued above.
    w->repaint();
}

void CMainFrame::OnCustomize()
{
    CCustomizeDlg dlg(this);
    dlg.exec();
}

QMenu* CMainFrame::createPopupMenu()
{
    // The bars' context menu: the bars and panes to show, then the customize sheet.
    QMenu* menu = QMainWindow::createPopupMenu();
    // Qt returns null when there is no bar or dock to list; the customize item then gets a menu of
    // its own.
    if (!menu) menu = new QMenu(this);
    menu->addSeparator();
    if (QAction* a = Action(ID_TOOLS_CUSTOMIZE)) menu->addAction(a);
    return menu;
}

// ---------------------------------------------------------------------------
// Shutdown

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // A second close, for example one that comes while the first still waits for the engine, skips
    // the saving and just accepts and quits.
    if (!m_closing) {
        // Met inside a wait for the engine too: the engine is ended, the
        // last game saved, and the input held for after the wait is let go.
        // The code that waited then finds m_closing set and takes no
        // further game step.
        m_closing = true;
        CInputHoldingPump::DropHeldInput();
        OnClose();
        OnDestroy();
    }
    e->accept();
    // Needed because main switches off quitting with the last window; without it the event loop
    // would go on with the window closed.
    QCoreApplication::quit();
}

void CMainFrame::OnClose()
{
    TraceStep("frame:OnClose");
    // Clears the member alone; the AutoNewGame setting in the profile is not written here and
    // holds for the next start.
    m_autoNewGame = 0;
    QuitEngineProcess();
}

void CMainFrame::OnDestroy()
{
    // Makes a second call harmless, so the layout, the placement and the game are saved once.
    if (m_destroyed) return;
    m_destroyed = true;
    TraceStep("frame:OnDestroy");
    if (m_idleTimer) m_idleTimer->stop();
    LeaveClipboardChain();
    StopPeerChannel();
    // The file name carries the language's code page, so a layout is restored in the language it
    // was saved in.
    if (CKovelmoraApp* app = CKovelmoraApp::Instance()) SaveLayoutFile(app->GetLayoutFileName());
    TraceStep("frame:save-placement");
    std::vector<unsigned char> wp = GetWindowPlacement();
    // InitInstance decodes this string at the next start to put the window back.
    WriteProfileString("SETTINGS", "PLACEMENT", PlacementString(wp));
    TraceStep("frame:stop-reader");
    StopEngineReader();
    SaveLastGame();
    m_lastGameFinal = true;
}

// Writes the state as "name=value" lines. The report timer compares the whole text with the last
// one, so a value that changes by itself at every call would make it rewrite the file at each
// tick.
std::string CMainFrame::DescribeUi() const
{
    std::string s;
    auto line = [&](const QString& l) { s += l.toStdString() + "\n"; };
    line("title=" + windowTitle());
    line("class=" + QCoreApplication::applicationName());
    line(QStringLiteral("size=%1x%2").arg(width()).arg(height()));
    line(QStringLiteral("topmost=%1").arg(m_topMost));
    QStringList menus;
    for (QAction* a : menuBar()->actions()) menus << a->text();
    line("menus=" + menus.join('|'));
    for (auto& [id, t] : m_toolbars) {
        int n = 0;
        for (QAction* a : t->actions())
            if (!a->isSeparator()) ++n;
        // Separators are not counted as buttons. The visible value comes from isHidden and so
        // stays 1 for a bar that is on while the window itself is hidden.
        line(QStringLiteral("toolbar=%1 %2 buttons=%3 visible=%4").arg(id).arg(t->windowTitle()).arg(n).arg(t->isHidden() ? 0 : 1));
    }
    for (auto& [id, p] : m_panes) {
        QString area = dockWidgetArea(p) == Qt::RightDockWidgetArea ? "right" : dockWidgetArea(p) == Qt::BottomDockWidgetArea ? "bottom" : "other";
        // The pane itself is not counted: four panes tabbed together each report 3.
        int tabbed = static_cast<int>(tabifiedDockWidgets(p).size());
        line(QStringLiteral("pane=%1 %2 area=%3 tabbed=%4 visible=%5").arg(id).arg(p->windowTitle(), area).arg(tabbed).arg(p->isHidden() ? 0 : 1));
    }
    line("status=" + StatusText());
    // Where the parts a user clicks and watches are on the screen.
    auto place = [&](const char* name, const QWidget* w) {
        // Here isVisible is asked, because a screen position has a meaning just for what is really
        // shown. A widget that was not found is null and gives no line.
        if (!w || !w->isVisible()) return;
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        line(QStringLiteral("widget=%1 %2 %3 %4 %5").arg(QLatin1String(name)).arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height()));
    };
    place("menubar", menuBar());
    place("board", m_pBoardView);
    // The clocks are looked up by object name among the frame's children, so renaming them would
    // silently drop these lines.
    place("red-clock", findChild<QWidget*>(QStringLiteral("RedClock")));
    place("black-clock", findChild<QWidget*>(QStringLiteral("BlackClock")));
    s += DescribeGame();
    s += DescribePanes();
    line(QStringLiteral("tray=%1").arg(m_trayIcon ? 1 : 0));
    // Whether the board link runs; who the engine plays for and whether it
    // is thinking.
    line(QStringLiteral("link=%1").arg(m_connector && m_connector->m_active ? 1 : 0));
    line(QStringLiteral("engine-state=analysis:%1 red:%2 black:%3 thinking:%4")
             .arg(m_analysis ? 1 : 0)
             .arg(m_computerRed ? 1 : 0)
             .arg(m_computerBlack ? 1 : 0)
             .arg(m_engine.m_bThinking ? 1 : 0));
    // The engine's first output, its line ends shown as " | ".
    QString output = QString::fromStdString(m_engineOutput.Text()).left(4000);
    // The pair is replaced before the single line feed; the other way round each pair would leave
    // a stray carriage return in the line.
    output.replace(QLatin1String("\r\n"), QLatin1String(" | ")).replace(QLatin1Char('\n'), QLatin1String(" | "));
    line("engine-output=" + output);
    return s;
}
