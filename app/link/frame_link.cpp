// The Link menu "連線": starting and stopping the connector, its scan rate,
// move delay and scheme, watch mode and automatic connection, the scheme
// manager, and the frame's answers to the connector's messages, which hand
// the client's games and moves to the game controller.
#include "frame_link.h"

#include "code_page.h"
#include "link_scheme.h"
#include "link_scheme_manager.h"
#include "main_frame.h"
#include "messages.h"
#include "profile.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "x_display.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

constexpr int IDT_AUTO_CONNECT = 16;
constexpr int kAutoConnectMs = 2000;
// The scheme list: items beyond the command range are listed, disabled.
constexpr int kSchemeCommandCount = ID_LINK_SCHEME_LAST - ID_LINK_SCHEME_FIRST + 1;
// Where the scheme list sits in the menu bar (menu 128, Link menu, item 8).
constexpr char kSchemeMenuPath[] = "128/4/8";

constexpr int kScanPeriods[] = {500, 200, 100, 50};
constexpr int kMoveDelays[] = {0, 100, 500, 1000, 2000};

std::function<bool()>& DisplayCheck()
{
    static std::function<bool()> check;
    return check;
}

// The table's entry behind a scheme-list command; null past the count.
const LinkScheme* SchemeOfCommand(int id)
{
    const int index = id - ID_LINK_SCHEME_FIRST;
    const int count = g_linkSchemes.count;
    if (index < 0 || count < 0 || index >= count || index >= kMaxLinkSchemes) return nullptr;
    return &g_linkSchemes.schemes[index];
}

} // namespace

int LinkScanPeriodMs(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(kScanPeriods)) ? kScanPeriods[index] : 0;
}

int LinkMoveDelayMs(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(kMoveDelays)) ? kMoveDelays[index] : -1;
}

bool LinkCanStart() { return DisplayCheck() ? DisplayCheck()() : LinkDisplayAvailable(); }

void SetLinkDisplayCheck(std::function<bool()> check) { DisplayCheck() = std::move(check); }

// ---------------------------------------------------------------- set-up

void CMainFrame::CreateLinkMenu()
{
    TraceStep("frame:CreateLinkMenu");
    // A command that needs the X display says once why nothing happens.
    auto needsDisplay = [this](auto handler) {
        return [this, handler] {
            if (!LinkCanStart()) {
                ShowEngineMessage(ResString(IDS_LINK_NO_DISPLAY));
                return;
            }
            (this->*handler)();
        };
    };
    MapCommand(ID_LINK_WATCH, [this] { OnWatchMode(); },
               [this](CCommandState& ui) { ui.SetCheck(m_connector && m_connector->m_watchOnly ? 1 : 0); });
    MapCommand(ID_LINK_BLACK_FIRST, needsDisplay(&CMainFrame::OnLinkBlackFirst));
    MapCommand(ID_LINK_RED_FIRST, needsDisplay(&CMainFrame::OnLinkRedFirst));
    MapCommand(ID_LINK_AUTO_CONNECT,
               [this] {
                   OnAutoConnect();
                   // Switched on: it stays on (the setting is kept for a
                   // later start), but says it cannot connect here.
                   if (m_connector && m_connector->m_autoConnect && !LinkCanStart())
                       ShowEngineMessage(ResString(IDS_LINK_NO_DISPLAY));
               },
               [this](CCommandState& ui) { ui.SetCheck(m_connector && m_connector->m_autoConnect ? 1 : 0); });
    MapCommand(ID_LINK_DISCONNECT, [this] { OnDisconnect(); },
               [this](CCommandState& ui) { ui.Enable(m_connector && m_connector->m_active); });
    MapCommandRange(ID_SCAN_RATE_FIRST, ID_SCAN_RATE_LAST, [this](int id) { OnScanRate(id); },
                    [this](CCommandState& ui) { OnUpdateScanRate(ui); });
    MapCommandRange(ID_MOVE_DELAY_FIRST, ID_MOVE_DELAY_LAST, [this](int id) { OnMoveDelay(id); },
                    [this](CCommandState& ui) { OnUpdateMoveDelay(ui); });
    MapCommandRange(ID_LINK_SCHEME_FIRST, ID_LINK_SCHEME_LAST, [this](int id) { OnSelectScheme(id); },
                    [this](CCommandState& ui) { OnUpdateSelectScheme(ui); });
    MapCommand(ID_LINK_SCHEMES, needsDisplay(&CMainFrame::OnSchemeManager));

    MapMessage(WM_LINK_GAME_START, [this](const CMessage& m) { OnLinkGameStart(m); });
    MapMessage(WM_LINK_MOVE, [this](const CMessage& m) { OnLinkMove(m); });
    // The client's board has read as no position of the game for a while:
    // the user hears what to do, as of the link's other troubles.
    MapMessage(WM_LINK_LOST, [this](const CMessage&) { ShowEngineMessage(ResString(IDS_LINK_LOST)); });

    if (QMenu* schemes = MenuAt(kSchemeMenuPath)) {
        OnSchemePopup(schemes);
        connect(schemes, &QMenu::aboutToShow, this, [this, schemes] { OnSchemePopup(schemes); });
    }

    m_autoConnectTimer = new QTimer(this);
    m_autoConnectTimer->setObjectName(QStringLiteral("Timer%1").arg(IDT_AUTO_CONNECT));
    m_autoConnectTimer->setInterval(kAutoConnectMs);
    connect(m_autoConnectTimer, &QTimer::timeout, this, [this] { OnAutoConnectTimer(); });
    // The stored auto-connect: toggled from its negation, so the timer follows.
    if (m_connector) {
        m_connector->m_autoConnect = GetProfileInt("SETTINGS", "AUTO_CONNECT", 0) ? 0 : 1;
        OnAutoConnect();
    }
}

// ---------------------------------------------------------------- commands

void CMainFrame::OnAutoConnectTimer()
{
    // Without a display there is nothing to find; the user heard so already.
    if (m_connector && !m_connector->m_active && LinkCanStart()) m_connector->StartLink(-1);
}

void CMainFrame::OnLinkRedFirst()
{
    if (!m_connector) return;
    m_connector->StopLink();
    m_connector->StartLink(0);
}

void CMainFrame::OnLinkBlackFirst()
{
    if (!m_connector) return;
    m_connector->StopLink();
    m_connector->StartLink(1);
}

void CMainFrame::OnDisconnect()
{
    if (m_connector) m_connector->StopLink();
}

void CMainFrame::OnWatchMode()
{
    if (!m_connector) return;
    CConnector& link = *m_connector;
    link.m_watchOnly = !link.m_watchOnly;
    if (!link.m_active) return;
    if (link.m_watchOnly) {
        OnAnalysisMode();
    } else {
        link.m_waitingForOpponent = 1;
        // The computer takes the side at the bottom of the client.
        if (link.m_flip != 0) OnComputerBlack();
        else OnComputerRed();
    }
}

void CMainFrame::OnAutoConnect()
{
    if (!m_connector) return;
    m_connector->m_autoConnect = !m_connector->m_autoConnect;
    WriteProfileInt("SETTINGS", "AUTO_CONNECT", m_connector->m_autoConnect);
    if (!m_autoConnectTimer) return;
    if (m_connector->m_autoConnect) m_autoConnectTimer->start();
    else m_autoConnectTimer->stop();
}

void CMainFrame::OnScanRate(int id)
{
    m_scanRate = id - ID_SCAN_RATE_FIRST;
    const int period = LinkScanPeriodMs(m_scanRate);
    if (period == 0) return;
    // Before the connector exists (the constructor), it takes the choice when made.
    if (m_connector) m_connector->SetScanPeriod(period);
    WriteProfileInt("SETTINGS", "SCAN_TICK", m_scanRate);
}

void CMainFrame::OnUpdateScanRate(CCommandState& ui) const { ui.SetCheck(ui.id - ID_SCAN_RATE_FIRST == m_scanRate ? 1 : 0); }

void CMainFrame::OnMoveDelay(int id)
{
    const int index = id - ID_MOVE_DELAY_FIRST;
    const int delay = LinkMoveDelayMs(index);
    m_moveDelay = index;
    if (delay < 0) return;
    if (m_connector) m_connector->m_moveDelay = delay;
    WriteProfileInt("SETTINGS", "DELAY_TICK", index);
}

void CMainFrame::OnUpdateMoveDelay(CCommandState& ui) const
{
    ui.SetCheck(ui.id - ID_MOVE_DELAY_FIRST == m_moveDelay ? 1 : 0);
}

void CMainFrame::OnSchemePopup(QMenu* popup)
{
    if (!popup) return;
    popup->clear();
    const int count = g_linkSchemes.count < 0 ? 0 : std::min(g_linkSchemes.count, kMaxLinkSchemes);
    if (count == 0) {
        QAction* none = popup->addAction(QStringLiteral("-"));
        none->setData(ID_LINK_SCHEME_FIRST);
        connect(none, &QAction::triggered, this, [this] { OnCommand(ID_LINK_SCHEME_FIRST); });
    }
    for (int i = 0; i < count; ++i) {
        const std::string name(LinkSchemeName(g_linkSchemes.schemes[i]));
        QString text = QString::fromStdString(ConvertCodePage(name, CP_GBK, CP_UTF8));
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = popup->addAction(text);
        if (i >= kSchemeCommandCount) {
            // Past the command range: listed, with nothing to run.
            item->setEnabled(false);
            continue;
        }
        const int id = ID_LINK_SCHEME_FIRST + i;
        item->setData(id);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    UpdateMenuTree(popup);
}

void CMainFrame::OnSelectScheme(int id)
{
    const LinkScheme* scheme = SchemeOfCommand(id);
    if (!scheme) return;
    WriteProfileString("SETTINGS", "CONNECT_MODE", std::string(LinkSchemeName(*scheme)));
    // A running link keeps its windows; the new geometry applies from the next scan.
    if (m_connector) m_connector->LoadLinkScheme();
}

void CMainFrame::OnUpdateSelectScheme(CCommandState& ui) const
{
    const LinkScheme* scheme = SchemeOfCommand(ui.id);
    ui.Enable(scheme != nullptr);
    ui.SetCheck(scheme && m_connector && LinkSchemeName(*scheme) == LinkSchemeName(m_connector->m_scheme) ? 1 : 0);
}

void CMainFrame::OnSchemeManager() { OpenLinkSchemeManager(*this); }

// ---------------------------------------------------------------- the connector's messages

void CMainFrame::OnLinkGameStart(const CMessage& m)
{
    ArchiveLastGame();
    if (m_pBoardView) m_pBoardView->SetBoardFlipped(m.lParam != 0);
    SetPosition(m.text.c_str());
    // The handlers are called, not run as commands: those are refused while
    // the link is active.
    if (m_connector && m_connector->m_watchOnly) OnAnalysisMode();
    else if (m.lParam != 0) OnComputerBlack();
    else OnComputerRed();
}

void CMainFrame::OnLinkMove(const CMessage& m) { OnUserMove(static_cast<MoveCode>(m.wParam)); }

void CMainFrame::OnLinkStopped()
{
    // Called directly: as commands they would be refused while the engine
    // stops, and a scan inside that stop can end the link.
    if (m_computerBlack) OnComputerBlack();
    if (m_computerRed) OnComputerRed();
    if (m_analysis) OnAnalysisMode();
}
