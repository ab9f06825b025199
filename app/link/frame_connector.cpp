// The frame's side of the board link: the scheme table read at start-up,
// the connector made in OnCreate, and the game controller's link plugs.
// The Link menu and the frame's handlers of the connector's messages are in
// frame_link.cpp.
#include "main_frame.h"

#include "frame_link.h"
#include "game_plugs.h"
#include "kovelmora_app.h"
#include "link_scheme.h"

#include <QGuiApplication>
#include <QPointer>

void CKovelmoraApp::LoadLinkSchemes()
{
    TraceStep("app:LoadLinkSchemes");
    ReadLinkSchemeFile(LinkSchemeFilePath());
}

// Our own window (never taken for the other client) is the frame's X
// window; under another Qt platform the link has none to skip.
void CMainFrame::CreateConnectorWindow()
{
    TraceStep("frame:CreateConnectorWindow");
    LinkWindow own = 0;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) own = static_cast<LinkWindow>(winId());
    m_connector = std::make_unique<CConnector>(this, own);
    // A close met in a send's wait ends the send there: the waits return at
    // once from then on, and the client gets no further click.
    m_connector->SetSendsAllowed([this] { return !m_closing; });
    // The Link menu's choices, read before the connector existed.
    if (const int period = LinkScanPeriodMs(m_scanRate)) m_connector->SetScanPeriod(period);
    if (const int delay = LinkMoveDelayMs(m_moveDelay); delay >= 0) m_connector->m_moveDelay = delay;

    // The plugs follow this connector and go quiet when it is gone.
    QPointer<CConnector> connector = m_connector.get();
    GamePlugs& plugs = GameControllerPlugs();
    plugs.linkActive = [connector] { return connector && connector->m_active != 0; };
    plugs.linkWatchOnly = [connector] { return connector && connector->m_watchOnly != 0; };
    plugs.sendLinkMove = [connector](MoveCode move) {
        if (connector && connector->m_active) connector->SendLinkMove(move);
    };
}
