// Steps of the main window that other parts of the program fill. Each is
// called at its place in start-up, creation or shutdown. When the part that
// owns a step lands, it defines the step in its own source file and deletes
// the placeholder here.
//
// The opening books and the engine process are wired here already.
#include "main_frame.h"

#include "engine_ini.h"
#include "messages.h"
#include "profile.h"
#include "program_folder.h"
#include "resource_ids.h"

#include "book_file.h"

#include <QWidget>

// --- the three opening books of the core ---
void CMainFrame::OpenBooks()
{
    TraceStep("frame:OpenBooks");
    ::OpenBooks(ProgramFolder());
}

void CMainFrame::CloseBooks()
{
    TraceStep("frame:CloseBooks");
    ::CloseBooks();
}

void CMainFrame::SetBookIndexMode(int mode) { g_bookIndexMode = mode; }


// --- files, last game and clipboard: files/frame_files.cpp, files/frame_clipboard.cpp ---


// --- board view: board_frame.cpp ---


void CMainFrame::QuitEngineProcess()
{
    m_engine.m_bThinking = 0;
    m_engine.QuitEngineProcess();
}

void CMainFrame::StopEngineReader()
{
    m_engine.StopReaderThread();
}

