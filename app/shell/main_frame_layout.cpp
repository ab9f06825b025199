// Layout and placement of the main window: the layout file (root "Settings",
// section "NormalLayout" with "CommandBars", "Shortcuts", "Options" and
// "DockingPane") and the 44-byte placement record.
#include "main_frame.h"

#include "placement.h"
#include "resource_ids.h"
#include "window_place.h"

#include "file_replace.h"
#include "regular_files.h"

#include <QAction>
#include <QDockWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <set>

std::vector<unsigned char> CMainFrame::GetWindowPlacement() const
{
    WindowPlacement wp;
    wp.showCmd = isMaximized() ? SW_SHOWMAXIMIZED : isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    QRect r = (isMaximized() || isMinimized() || isFullScreen()) ? normalGeometry() : geometry();
    if (!r.isValid()) r = geometry();
    wp.left = r.left();
    wp.top = r.top();
    wp.right = r.left() + r.width();
    wp.bottom = r.top() + r.height();
    return wp.ToBytes();
}

bool CMainFrame::SetWindowPlacement(const std::vector<unsigned char>& record)
{
    WindowPlacement wp;
    if (!WindowPlacement::FromBytes(record, wp) || wp.length != kPlacementBytes) return false;
    // The normal rectangle opens as saved when it lies on the screens; one
    // saved on a larger screen (or nonsense) is moved, and made smaller when
    // needed, so that the whole window with its frame is on the screen. A
    // rectangle of no size keeps the window's size and is centred.
    const long long w = static_cast<long long>(wp.right) - wp.left, h = static_cast<long long>(wp.bottom) - wp.top;
    QRect normal;
    if (w > 0 && h > 0 && w < 100000 && h < 100000) {
        normal = SavedWindowRect(QRect(SavedCoordinate(wp.left), SavedCoordinate(wp.top), static_cast<int>(w), static_cast<int>(h)));
    } else {
        const QMargins frame = ExpectedWindowFrame();
        const QList<QRect> areas = ScreenAreas();
        QRect centred(QPoint(), size());
        if (!areas.isEmpty())
            centred.moveTopLeft(FramePositionIn(areas.front(), size().grownBy(frame)) + QPoint(frame.left(), frame.top()));
        normal = FitFramedWindow(centred, frame, areas);
    }
    setGeometry(normal);
    KeepFrameOnScreen(*this);
    // A window left minimised (or hidden in the tray) comes back restored.
    setWindowState(wp.showCmd == SW_SHOWMAXIMIZED ? Qt::WindowMaximized : Qt::WindowNoState);
    return true;
}

std::string CMainFrame::SaveLayoutXml()
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeStartElement("Settings");
    x.writeStartElement("NormalLayout");

    x.writeStartElement("CommandBars");
    for (auto& [id, t] : m_toolbars) {
        x.writeStartElement("Bar");
        x.writeAttribute("Id", QString::number(id));
        x.writeAttribute("Title", t->windowTitle());
        x.writeAttribute("Visible", t->isHidden() ? "0" : "1");
        x.writeEndElement();
    }
    x.writeEndElement();

    x.writeStartElement("Shortcuts");
    std::set<int> defaults;
    for (const AcceleratorDef& acc : AcceleratorTable()) defaults.insert(acc.id);
    for (auto& [id, a] : m_actions) {
        if (a->shortcuts().isEmpty() && defaults.count(id)) {
            // A default key the user removed stays removed.
            x.writeStartElement("Shortcut");
            x.writeAttribute("Id", QString::number(id));
            x.writeAttribute("Key", "");
            x.writeEndElement();
        }
        for (const QKeySequence& k : a->shortcuts()) {
            x.writeStartElement("Shortcut");
            x.writeAttribute("Id", QString::number(id));
            x.writeAttribute("Key", k.toString(QKeySequence::PortableText));
            x.writeEndElement();
        }
    }
    x.writeEndElement();

    x.writeStartElement("Options");
    x.writeStartElement("Option");
    x.writeAttribute("Name", "StatusBar");
    x.writeAttribute("Value", statusBar()->isHidden() ? "0" : "1");
    x.writeEndElement();
    x.writeEndElement();

    x.writeStartElement("DockingPane");
    for (auto& [id, p] : m_panes) {
        x.writeStartElement("Pane");
        x.writeAttribute("Id", QString::number(id));
        x.writeAttribute("Visible", p->isHidden() ? "0" : "1");
        x.writeAttribute("Floating", p->isFloating() ? "1" : "0");
        x.writeEndElement();
    }
    x.writeTextElement("State", QString::fromLatin1(saveState().toBase64()));
    x.writeEndElement();

    x.writeEndElement();  // NormalLayout
    x.writeEndElement();  // Settings
    x.writeEndDocument();
    return out.toStdString();
}

bool CMainFrame::LoadLayoutXml(const std::string& xml)
{
    QXmlStreamReader x(QByteArray::fromStdString(xml));
    if (!x.readNextStartElement() || x.name() != QLatin1String("Settings")) return false;
    bool found = false;
    QByteArray state;
    std::map<int, QList<QKeySequence>> keys;
    int statusBarVisible = -1;
    while (x.readNextStartElement()) {
        if (x.name() != QLatin1String("NormalLayout")) {
            x.skipCurrentElement();
            continue;
        }
        found = true;
        while (x.readNextStartElement()) {
            const auto section = x.name().toString();
            while (x.readNextStartElement()) {
                const auto attrs = x.attributes();
                if (section == "Shortcuts" && x.name() == QLatin1String("Shortcut")) {
                    int id = attrs.value("Id").toInt();
                    QKeySequence k(attrs.value("Key").toString(), QKeySequence::PortableText);
                    if (id) {
                        QList<QKeySequence>& list = keys[id];
                        if (!k.isEmpty()) list.append(k);
                    }
                    x.skipCurrentElement();
                } else if (section == "Options" && x.name() == QLatin1String("Option")) {
                    if (attrs.value("Name") == QLatin1String("StatusBar")) statusBarVisible = attrs.value("Value").toInt();
                    x.skipCurrentElement();
                } else if (section == "DockingPane" && x.name() == QLatin1String("State")) {
                    state = QByteArray::fromBase64(x.readElementText().toLatin1());
                } else {
                    x.skipCurrentElement();
                }
            }
        }
    }
    if (x.hasError() || !found) return false;
    for (auto& [id, list] : keys)
        if (QAction* a = Action(id)) a->setShortcuts(list);
    if (statusBarVisible >= 0) statusBar()->setVisible(statusBarVisible != 0);
    if (!state.isEmpty() && restoreState(state)) {
        // Panes and tool bars that float open where they were as long as
        // that is on the screen now, else wholly on it.
        for (QDockWidget* pane : findChildren<QDockWidget*>()) {
            if (!pane->isFloating()) continue;
            pane->setGeometry(SavedWindowRect(pane->geometry()));
            KeepFrameOnScreen(*pane);
        }
        for (QToolBar* bar : findChildren<QToolBar*>()) {
            if (!bar->isFloating()) continue;
            bar->setGeometry(SavedWindowRect(bar->geometry()));
            KeepFrameOnScreen(*bar);
        }
    }
    return true;
}

bool CMainFrame::SaveLayoutFile(const std::string& path)
{
    // A write that fails (a full disk) keeps the layout of the last good close.
    return ReplaceFileWith(path, SaveLayoutXml());
}

bool CMainFrame::LoadLayoutFile(const std::string& path)
{
    QByteArray bytes;
    if (!ReadRegularFile(QString::fromStdString(path), 16 * 1024 * 1024, bytes)) return false;
    return LoadLayoutXml(bytes.toStdString());
}
