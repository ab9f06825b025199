#include "board_frame.h"

#include "board_view.h"
#include "kovelmora_app.h"
#include "main_frame.h"
#include "movegen.h"
#include "profile.h"
#include "res_strings.h"
#include "resource_ids.h"

#include <QMenu>

BoardFramePlugs& BoardPlugs()
{
    static BoardFramePlugs plugs;
    return plugs;
}

namespace {

// An item of the board's menu with the text and icon of the frame's action
// of the same command; the item is the menu's own.
void AddBoardMenuItem(QMenu& menu, const CMainFrame& frame, int id, const char* builtIn)
{
    const QAction* shared = frame.Action(id);
    QString text = shared ? shared->text() : MenuText(id, QString::fromUtf8(builtIn));
    QAction* a = menu.addAction(text.left(text.indexOf(QLatin1Char('\t'))));
    if (shared) a->setIcon(shared->icon());
    a->setData(id);
}

} // namespace

void FillBoardMenu(QMenu& menu, const CMainFrame& frame)
{
    for (const BoardMenuItem& item : BoardMenuItems()) {
        if (item.id == 0) menu.addSeparator();
        else AddBoardMenuItem(menu, frame, item.id, item.text);
    }
    // Then menu 176: the results and the automatic new game.
    menu.addSeparator();
    const MenuItemDef& play = PlayMenuDef();
    QMenu* sub = menu.addMenu(PopupText(play.titleKey, QString::fromUtf8(play.text)));
    sub->setObjectName(QStringLiteral("Menu") + QLatin1String(play.titleKey));
    for (const MenuItemDef& d : play.children) {
        if (d.IsSeparator()) sub->addSeparator();
        else AddBoardMenuItem(*sub, frame, d.id, d.text);
    }
}

namespace {

// Settings of the board in section SETTINGS of Velmora.ini.
class CFrameBoardSettings : public IBoardSettings {
public:
    int ReadBoardSetting(const char* key, int def) const override { return GetProfileInt("SETTINGS", key, def); }
    void WriteBoardSetting(const char* key, int value) override { WriteProfileInt("SETTINGS", key, value); }
};

CFrameBoardSettings& BoardSettings()
{
    static CFrameBoardSettings settings;
    return settings;
}

// The view's way to the game, the legal-move tree and the engine's reports.
class CBoardFrameHost : public QObject, public IBoardViewHost, public IBoardArrowSource {
public:
    CBoardFrameHost(CMainFrame* frame, CBoardView* view) : QObject(view), m_frame(frame), m_view(view) {}
    // The plugs point into the frame that goes with this view: none of them
    // may outlive it.
    ~CBoardFrameHost() override { BoardPlugs() = BoardFramePlugs{}; }

    int TreeMoveCount() const override
    {
        Refresh();
        return static_cast<int>(m_tree.size());
    }
    MoveCode TreeMoveAt(int index) const override
    {
        return index >= 0 && index < static_cast<int>(m_tree.size()) ? m_tree[index] : 0;
    }
    void SelectTreeItem(int index) override
    {
        if (BoardPlugs().selectTreeItem) BoardPlugs().selectTreeItem(index);
    }
    void SendTreeBookAdd() override
    {
        if (BoardPlugs().treeBookAdd) BoardPlugs().treeBookAdd();
    }
    void OnUserMove(MoveCode move) override
    {
        // The game controller plays it.
        if (BoardPlugs().userMove) BoardPlugs().userMove(move);
    }
    void TrackBoardMenu(const QPoint& globalPos) override
    {
        // Menu 133, submenu "命令". Its items carry the command ids; the
        // frame's update rules set their states and the chosen id is posted to
        // the frame. They are the menu's own actions: the frame's shared ones
        // would run the command once more when triggered.
        QMenu menu(m_view);
        FillBoardMenu(menu, *m_frame);
        TrackContextMenu(&menu, globalPos.x(), globalPos.y(), m_frame);
    }

    MoveCode ArrowReportMove(int index) const override
    {
        const EngineInfoRecord& info = m_frame->m_lastInfo;
        if (index < 0 || index >= info.pvCount || index > 255) return 0;
        return static_cast<MoveCode>(info.pv[index]);
    }
    MoveCode ArrowPonderedMove() const override
    {
        return BoardPlugs().ponderedMove ? BoardPlugs().ponderedMove() : 0;
    }

private:
    void Refresh() const
    {
        if (BoardPlugs().treeMoves) {
            m_tree = BoardPlugs().treeMoves();
            return;
        }
        CMoveList list;
        GenerateLegalMoves(list, m_frame->m_game);
        m_tree.assign(list.moves, list.moves + list.count);
    }

    CMainFrame* m_frame;
    CBoardView* m_view;
    mutable std::vector<MoveCode> m_tree;
};

} // namespace

QWidget* CMainFrame::CreateBoardView()
{
    auto* view = new CBoardView(this);
    auto* host = new CBoardFrameHost(this, view);
    view->SetHost(host);
    view->m_arrowSource = host;
    m_pBoardView = view;

    MapCommand(ID_FLIP_BOARD, [this] {
        if (!m_pBoardView) return;
        OnFlipBoard(*m_pBoardView);
        if (BoardPlugs().flipThinkBoard) BoardPlugs().flipThinkBoard(m_pBoardView->m_flipped);
    });
    MapCommandRange(
        kBoardCmdPieceSizeFirst, kBoardCmdPieceSizeLast, [this](int id) { OnPieceSize(m_pBoardView, BoardSettings(), id); },
        [](CCommandState& ui) { ui.SetCheck(IsPieceSizeChecked(BoardSettings(), ui.id) ? 1 : 0); });
    MapCommandRange(
        kBoardCmdBackgroundFirst, kBoardCmdBackgroundLast, [this](int id) { OnBackground(m_pBoardView, BoardSettings(), id); },
        [](CCommandState& ui) { ui.SetCheck(IsBackgroundChecked(BoardSettings(), ui.id) ? 1 : 0); });
    return view;
}

void CMainFrame::ApplyBoardSettings()
{
    TraceStep("app:ApplyBoardSettings");
    if (m_pBoardView) ::ApplyBoardSettings(*m_pBoardView, BoardSettings());
}

void CMainFrame::SetBoardShowArrows(bool show)
{
    TraceStep("app:ShowMoveMark");
    if (m_pBoardView) {
        m_pBoardView->m_showArrows = show;
        m_pBoardView->RedrawBoard();
    }
}

void CMainFrame::SetBoardPosition()
{
    TraceStep("app:SetBoardPosition");
    if (m_pBoardView) {
        m_pBoardView->SetBoardPosition(&m_game);
        m_pBoardView->RedrawBoard();
    }
}

void ShowThinkProgressOnBoard(CMainFrame* frame, int side, double range, double unused)
{
    if (frame) ShowThinkProgressOnBoard(frame->m_pBoardView, side, range, unused);
}
