// Steps of the main window that other parts of the program fill. Each is
// called at its place in start-up, creation or shutdown. When the part that
// owns a step lands, it defines the step in its own source file and deletes
// the placeholder here.
//
// Wired already when their modules are on main: the opening books
// (book_file.h) and the engine process (engine_process.h).
#include "main_frame.h"

#include "engine_ini.h"
#include "messages.h"
#include "profile.h"
#include "program_folder.h"
#include "resource_ids.h"

#include <QWidget>

#if __has_include("book_file.h")
#include "book_file.h"
#define KOV_HAVE_BOOKS 1
#endif

namespace {
int g_useBookSetting = 1;
int g_bookIndexSetting = 0;
} // namespace

// --- opening books (Part of the core) ---
void CMainFrame::OpenBooks()
{
    TraceStep("frame:OpenBooks");
#ifdef KOV_HAVE_BOOKS
    ::OpenBooks(ProgramFolder());
#endif
}

void CMainFrame::CloseBooks()
{
    TraceStep("frame:CloseBooks");
#ifdef KOV_HAVE_BOOKS
    ::CloseBooks();
#endif
}

void CMainFrame::SetBookIndexMode(int mode)
{
    g_bookIndexSetting = mode;
#ifdef KOV_HAVE_BOOKS
    g_bookIndexMode = mode;
#endif
}

// Game controller: the use-book switch of the engine orchestration.
void CMainFrame::SetUseBook(int on) { g_useBookSetting = on; }

// --- skins and themes (later) ---
void CMainFrame::LoadSkin(int) { TraceStep("frame:LoadSkin"); }
void CMainFrame::SetTheme(int) { TraceStep("frame:SetTheme"); }
// SKIN/SKIN_PATH and SKIN/SKIN_CONFIG, then ApplyTheme.
void CMainFrame::ApplySkinFile() { TraceStep("frame:ApplySkinFile"); }

// --- clipboard (later): watching for pastable text ---
void CMainFrame::JoinClipboardChain() { TraceStep("frame:JoinClipboardChain"); }
void CMainFrame::LeaveClipboardChain() { TraceStep("frame:LeaveClipboardChain"); }

// --- board link (later): the connector's hidden window and auto-connect ---
void CMainFrame::CreateConnectorWindow() { TraceStep("frame:CreateConnectorWindow"); }

// --- files and last game (later) ---
bool CMainFrame::LoadLastGame()
{
    TraceStep("app:LoadLastGame");
    return false;
}

void CMainFrame::SaveLastGame() { TraceStep("frame:SaveLastGame"); }

// --- game controller (later): sets the game and restarts the engine ---
void CMainFrame::SetPosition(const char* fen)
{
    TraceStep("app:SetPosition");
    BoardFromFen(m_game, fen);
#ifdef KOV_HAVE_ENGINE
    m_savedEngineBoard = m_game;
    m_engine.QuitEngineProcess();
    CEngineSettings settings;
    settings.Load();
    m_engine.m_engineBoard = m_game;
    m_engine.StartEngineProcess(this, EngineExecutablePath(settings.engineFile));
    if (m_engine.m_bRunning) m_engine.SendNewGame();
#endif
}

// --- board view: board_frame.cpp ---

// --- engine process and its reader thread ---
void CMainFrame::StartEngineReader()
{
#ifdef KOV_HAVE_ENGINE
    m_engine.SetNotify(
        [this](EngineEvent ev) {
            if (ev.kind == EngineEventKind::Text)
                PostMessage(this, WM_ENGINE_TEXT, 0, static_cast<std::intptr_t>(ev.serial), std::move(ev.text));
            else
                PostMessage(this, WM_ENGINE_LINE, static_cast<std::uintptr_t>(ev.kind), static_cast<std::intptr_t>(ev.serial),
                            std::move(ev.text));
        },
        [this] { WindowProc(CMessage{WM_CLEAR_THINK_LIST, 0, 0, {}}); });
    m_engine.StartReaderThread();
    MapMessage(WM_ENGINE_LINE, [this](const CMessage& m) {
        EngineEvent ev{static_cast<EngineEventKind>(m.wParam), m.text, static_cast<std::uint32_t>(m.lParam)};
        if (ev.kind == EngineEventKind::Exited) m_engine.HandleEngineExit(ev);
        else m_engine.OnEngineLine(ev);
    });
    // Engine text handed over inside this process: appended to the engine's
    // line buffer as if the engine had written it.
    MapMessage(RegisterWindowMessage("WM_NIMBALT_INFO"), [this](const CMessage& m) {
        m_engine.AppendEngineOutput(m.text.data(), m.text.size());
    });
#endif
}

void CMainFrame::QuitEngineProcess()
{
#ifdef KOV_HAVE_ENGINE
    m_engine.m_bThinking = 0;
    m_engine.QuitEngineProcess();
#endif
}

void CMainFrame::StopEngineReader()
{
#ifdef KOV_HAVE_ENGINE
    m_engine.StopReaderThread();
#endif
}

#ifdef KOV_HAVE_ENGINE
// Engine orchestration (later).
void CMainFrame::OnEngineInfo(const EngineInfoRecord* info)
{
    if (info) m_lastInfo = *info;
}
void CMainFrame::OnEngineCurrMove(const EngineProgressRecord*) {}
void CMainFrame::OnEngineBestMove(MoveCode, MoveCode, bool) {}
#endif
