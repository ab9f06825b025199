// The window as the user sees it, started the way the program starts: in
// every skin and paint theme each text stands out from its background (the
// WCAG contrast of 4.5:1; the engine-output pane's own colours on its white
// ground are the only exception) and the book list's check marks and
// selection show; in every language and in the large-font skin, chosen at
// start or while running, each label, button, check box and column title
// fits its control, and the list columns hold their widest texts: every move
// of the notation (with a capture's "!"), scores, times and counts.
#include "pane_test_support.h"

#include "book_fixtures.h"
#include "book_info_dlg.h"
#include "book_move_dlg.h"
#include "check_list_ctrl.h"
#include "customize_dlg.h"
#include "about_dlg.h"
#include "edit_board_dlg.h"
#include "game_models.h"
#include "link_scheme_dlg.h"
#include "message_pane.h"
#include "movegen.h"
#include "notation.h"
#include "record_pane.h"
#include "search_info_list.h"
#include "property_page.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "settings_sheet.h"
#include "skin_manager.h"
#include "think_board.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionTab>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bookinfotest::MakeStandardBook;

void Pump(int ms) { apptest::Pump(ms); }

// WCAG relative luminance and contrast ratio.
double Luminance(const QColor& c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string Name(const QWidget* w)
{
    std::string path;
    for (const QObject* o = w; o; o = o->parent()) {
        const std::string part = std::string(o->metaObject()->className()) +
                                 (o->objectName().isEmpty() ? "" : "#" + o->objectName().toStdString());
        path = path.empty() ? part : path + " in " + part;
        if (qobject_cast<const QDockWidget*>(o) || qobject_cast<const QDialog*>(o)) break;
    }
    return path;
}

// The program in a scratch folder as the user has it: the skins, the
// language files, the check marks, an opening book whose start position has
// five moves (one of them disabled) and the game-information book.
class PaneLookTest : public panetest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        fs::create_directory_symlink(KOV_BIN_DIR "/Styles", m_dir + "Styles");
        fs::create_directories(m_dir + "res");
        for (const char* f : {"res/150.png", "res/151.png", "eng.lang", "cht.lang"})
            fs::copy_file(std::string(KOV_BIN_DIR "/") + f, m_dir + f);
        // Five moves at the start, one disabled, with counts of five digits.
        const auto start = bookinfotest::After("");
        std::vector<BookRecord> book = {
            bookinfotest::BookRec(*start, "h2e2", 50, 65536, 30000, 20000), bookinfotest::BookRec(*start, "b2e2", 40, 8, 4, 1),
            bookinfotest::BookRec(*start, "h0g2", -300, 12000, 3000, 8000), bookinfotest::BookRec(*start, "c3c4", 80, 4, 2, 2, kBookMoveDisabled),
            bookinfotest::BookRec(*start, "g3g4", 10, 3, 1, 1)};
        ASSERT_TRUE(WriteBookFile(m_dir + "nbook.bin", book));
        const std::vector<std::uint8_t> info = MakeStandardBook().bytes;
        std::ofstream(m_dir + "bookinfo.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(info.data()), static_cast<std::streamsize>(info.size()));
        WriteProfileInt("SETTINGS", "BookIndex", 0);
        WriteProfileInt("BOOKINFO", "AutoLoadBookInfo", 1);
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        SkinManager().Unload();
        SkinManager().SetPaintTheme(-1);
        // A start in Traditional Chinese or English chose the move texts of
        // its language for the whole test program: back to the default.
        SelectNotationTables(0);
        ResetBig5Tables();
        SetNotationCodePage(936);
    }

    // Closes the running program, if any, and starts it again under locale
    // lang with the look index theme and, when given, a chosen skin.
    CMainFrame* Restart(const char* lang, int theme, const char* skinFile = nullptr, const char* skinIni = nullptr)
    {
        if (m_frame) {
            m_frame->close();
            delete m_frame;
            m_frame = nullptr;
        }
        m_app.reset();
        m_env.Set("LANG", lang);
        m_env.Set("LC_ALL", lang);
        WriteProfileInt("SKIN", "THEME", theme);
        WriteProfileString("SKIN", "SKIN_PATH", skinFile ? m_dir + "Styles/" + skinFile : "");
        WriteProfileString("SKIN", "SKIN_CONFIG", skinIni ? skinIni : "");
        CMainFrame* f = Start();
        if (f) f->show();
        Pump(20);
        return f;
    }

    // Each docked pane brought to the front in turn.
    void ForEachPane(const std::function<void(QDockWidget*)>& check)
    {
        for (QDockWidget* dock : m_frame->findChildren<QDockWidget*>()) {
            dock->show();
            dock->raise();
            Pump(5);
            check(dock);
        }
    }
};

// ---------------------------------------------------------------- contrast

struct Pair {
    QColor text, ground;
};

class CContrastCheck {
public:
    explicit CContrastCheck(std::string look) : m_look(std::move(look)) {}

    void Need(const std::string& where, const QColor& text, const QColor& ground, double least = 4.5)
    {
        const double c = Contrast(text, ground);
        if (c + 1e-9 >= least) return;
        m_faults.insert(m_look + ": " + where + ": " + text.name().toStdString() + " on " + ground.name().toStdString() +
                        " is " + std::to_string(c).substr(0, 4) + ":1");
    }

    // The texts a widget draws with its palette, against the ground they are drawn on.
    void Palette(QWidget* w)
    {
        if (!w->isVisibleTo(w->window()) || !w->isEnabled()) return;
        w->ensurePolished();
        const QPalette& p = w->palette();
        const std::string name = Name(w);
        using R = QPalette;
        // A ground that a style sheet paints as a gradient: each of its stops.
        auto need = [&](R::ColorGroup g, R::ColorRole text, R::ColorRole ground, const char* what) {
            if (const QGradient* gradient = p.brush(g, ground).gradient()) {
                for (const QGradientStop& stop : gradient->stops()) Need(name + " " + what, p.color(g, text), stop.second);
                return;
            }
            Need(name + " " + what, p.color(g, text), p.color(g, ground));
        };
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().isEmpty()) need(R::Active, R::WindowText, R::Window, "text");
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            need(R::Active, R::WindowText, R::Window, "text");
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (!b->text().isEmpty()) need(R::Active, R::ButtonText, R::Button, "text");
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QHeaderView*>(w)) {
            need(R::Active, R::ButtonText, R::Button, "text");
        } else if (qobject_cast<QLineEdit*>(w)) {
            need(R::Active, R::Text, R::Base, "text");
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            need(R::Active, R::Text, R::Base, "rows");
            need(R::Active, R::HighlightedText, R::Highlight, "selected row");
            need(R::Inactive, R::HighlightedText, R::Highlight, "selected row without focus");
            Cells(v);
        } else if (qobject_cast<QTabBar*>(w) || qobject_cast<QMenuBar*>(w) || qobject_cast<QStatusBar*>(w)) {
            need(R::Active, R::WindowText, R::Window, "text");
        }
    }

    // Cells that bring their own colours.
    void Cells(QAbstractItemView* v)
    {
        QAbstractItemModel* m = v->model();
        if (!m) return;
        const QPalette& p = v->palette();
        for (int r = 0; r < std::min(m->rowCount(), 50); ++r)
            for (int c = 0; c < m->columnCount(); ++c) {
                const QModelIndex i = m->index(r, c);
                const QVariant fg = i.data(Qt::ForegroundRole), bg = i.data(Qt::BackgroundRole);
                if (!fg.isValid() && !bg.isValid()) continue;
                const QColor text = fg.isValid() ? fg.value<QBrush>().color() : p.color(QPalette::Active, QPalette::Text);
                const QColor ground = bg.isValid() ? bg.value<QBrush>().color() : p.color(QPalette::Active, QPalette::Base);
                Need(Name(v) + " cell " + std::to_string(r) + "," + std::to_string(c), text, ground);
            }
    }

    // The engine-output pane: each piece of text against the pane's ground,
    // which is white in every look; the pane's blue and red on that white are
    // its own colours and need no more.
    void EnginePane(CMessagePane* pane)
    {
        const QColor ground = pane->viewport()->palette().color(QPalette::Active, QPalette::Base);
        if (ground.rgb() != QColor(Qt::white).rgb())
            m_faults.insert(m_look + ": engine-output pane's ground " + ground.name().toStdString() + ", not white");
        const QImage shot = pane->viewport()->grab().toImage();
        const QColor painted = shot.pixelColor(shot.width() - 2, shot.height() - 2);
        if (painted.rgb() != ground.rgb())
            m_faults.insert(m_look + ": engine-output pane painted " + painted.name().toStdString() + " under " +
                            ground.name().toStdString());
        for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                const QColor text = f.foreground().style() == Qt::NoBrush ? pane->palette().color(QPalette::Text)
                                                                          : f.foreground().color();
                const QColor under = f.background().style() == Qt::NoBrush ? painted : f.background().color();
                const bool own = text == QColor(0, 0, 255) || text == QColor(255, 0, 0);
                if (own && under == QColor(Qt::white)) continue;
                Need("engine-output text", text, under);
            }
    }

    // A dock's title bar, drawn by the paint theme: its text colour against
    // the ground sampled down the title's left margin.
    void DockTitle(QDockWidget* dock)
    {
        if (!dock->widget() || dock->widget()->y() < 6) return;
        const QImage shot = dock->grab(QRect(0, 0, 4, dock->widget()->y())).toImage();
        const QColor text = dock->palette().color(QPalette::Active, QPalette::WindowText);
        for (int y = 2; y < shot.height() - 2; ++y)
            Need(Name(dock) + " title", text, shot.pixelColor(2, y));
    }

    // The book list's marks: an empty box shows on the row's ground and a
    // tick tells a checked row from an unchecked one, selected or not.
    void CheckMarks(CCheckListCtrl* list, int checkedRow, int uncheckedRow, bool selected)
    {
        auto crop = [&](int row) {
            if (selected) list->selectRow(row);
            else list->clearSelection();
            Pump(5);
            const QRect cell = list->visualRect(list->model()->index(row, 0));
            const QImage shot = list->viewport()->grab().toImage();
            return std::pair(shot.copy(QRect(cell.x(), cell.y(), 24, cell.height())), shot.pixelColor(cell.x() + 1, cell.center().y()));
        };
        const auto [on, onGround] = crop(checkedRow);
        const auto [off, offGround] = crop(uncheckedRow);
        double box = 0, tick = 0;
        for (int y = 0; y < off.height(); ++y)
            for (int x = 0; x < off.width(); ++x) {
                box = std::max(box, Contrast(off.pixelColor(x, y), offGround));
                tick = std::max(tick, Contrast(on.pixelColor(x, y), off.pixelColor(x, y)));
            }
        const std::string how = selected ? "selected " : "";
        // The selection in the colours of the skin in force, focus or not.
        const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        if (selected && offGround.rgb() != highlight.rgb())
            m_faults.insert(m_look + ": selected row drawn in " + offGround.name().toStdString() + ", the skin's selection is " +
                            highlight.name().toStdString());
        if (box < 3) m_faults.insert(m_look + ": " + how + "empty check box on " + offGround.name().toStdString() +
                                     " shows at " + std::to_string(box).substr(0, 4) + ":1");
        if (tick < 3) m_faults.insert(m_look + ": " + how + "check mark shows at " + std::to_string(tick).substr(0, 4) + ":1");
        list->clearSelection();
    }

    const std::set<std::string>& Faults() const { return m_faults; }

private:
    std::string m_look;
    std::set<std::string> m_faults;
};

bool InDock(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QDockWidget*>(w)) return true;
    return false;
}

} // namespace

TEST_F(PaneLookTest, EveryTextStandsOutInEverySkinAndPaintTheme)
{
    struct Look {
        const char* name;
        int theme;
        const char* file;
        const char* ini;
    } looks[] = {
        {"no skin", 4, nullptr, nullptr},
        {"Office 2007 blue", 0, nullptr, nullptr},
        {"Office 2007 silver", 2, "Office2007.cjstyles", "NormalSilver.ini"},
        {"Luna", 1, nullptr, nullptr},
        {"Luna large", 1, "WinXP.Luna.cjstyles", "LargeBlue.ini"},
        {"Royale", 2, nullptr, nullptr},
        {"Vista black", 3, nullptr, nullptr},
    };
    std::set<std::string> faults;
    for (const Look& look : looks) {
        ASSERT_NE(Restart("zh_TW.UTF-8", look.theme, look.file, look.ini), nullptr) << look.name;
        // Two moves in the record, then back at the start, where the book answers.
        m_frame->SetPosition((std::string(StartFen) + " moves h2e2 h9g7").c_str());
        m_frame->GotoPly(0);
        m_frame->m_engineOutput.Append("info string engine text\r\n", kEngineTextColour);
        m_frame->m_engineOutput.Append("program message", kMessageColour);
        Pump(20);
        for (int paint : {0, 1, 2, 3, 5, -1}) {
            SkinManager().SetPaintTheme(paint);
            Pump(10);
            CContrastCheck check(std::string(look.name) + ", paint theme " + std::to_string(paint));
            for (QWidget* w : m_frame->findChildren<QWidget*>())
                if (!InDock(w)) check.Palette(w);
            ForEachPane([&](QDockWidget* dock) {
                check.DockTitle(dock);
                for (QWidget* w : dock->findChildren<QWidget*>()) check.Palette(w);
                if (auto* pane = dock->findChild<CMessagePane*>()) check.EnginePane(pane);
            });
            auto* list = m_frame->m_bookPane->findChild<CCheckListCtrl*>(QStringLiteral("list%1").arg(IDC_BOOK_MOVE_LIST));
            ASSERT_NE(list, nullptr);
            m_frame->Pane(ID_PANE_BOOK)->raise();
            Pump(5);
            const auto& rows = m_frame->m_bookModel.rows;
            int on = -1, off = -1;
            for (int r = 0; r < static_cast<int>(rows.size()); ++r) (rows[static_cast<std::size_t>(r)].checked ? on : off) = r;
            ASSERT_TRUE(on >= 0 && off >= 0) << "the book gives a checked and an unchecked move";
            check.CheckMarks(list, on, off, false);
            check.CheckMarks(list, on, off, true);
            faults.insert(check.Faults().begin(), check.Faults().end());
        }
    }
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

// ---------------------------------------------------------------- texts that fit

namespace {

class CFitCheck {
public:
    explicit CFitCheck(std::string where) : m_where(std::move(where)) {}

    void Fault(const QWidget* w, const QString& text, int needs, int has)
    {
        m_faults.insert(m_where + ": " + Name(w) + " \"" + text.toStdString() + "\" needs " + std::to_string(needs) +
                        " px, has " + std::to_string(has));
    }

    // Every label, button, check box and column title under root.
    void Walk(QWidget* root)
    {
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : widgets) {
            if (!w->isVisibleTo(root->window())) continue;
            if (auto* l = qobject_cast<QLabel*>(w)) Label(l);
            else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) Check(static_cast<QAbstractButton*>(w));
            else if (auto* b = qobject_cast<QPushButton*>(w)) Button(b);
            else if (auto* h = qobject_cast<QHeaderView*>(w)) Header(h);
        }
    }

    void Label(QLabel* l)
    {
        if (l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText) return;
        const QFontMetrics fm(l->font());
        const int indent = l->indent() > 0 ? l->indent() : l->frameWidth() > 0 ? fm.horizontalAdvance(u'x') / 2 : 0;
        const int has = l->contentsRect().width() - 2 * l->margin() - indent;
        const int needs = fm.size(Qt::TextShowMnemonic, l->text()).width();
        if (needs > has) Fault(l, l->text(), needs, has);
    }

    // The tabs of the docked panes that share a place.
    void Tabs(QTabBar* bar)
    {
        if (!bar->isVisibleTo(bar->window())) return;
        for (int i = 0; i < bar->count(); ++i) {
            QStyleOptionTab opt;
            opt.initFrom(bar);
            opt.shape = bar->shape();
            opt.text = bar->tabText(i);
            opt.rect = bar->tabRect(i);
            const int has = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar).width();
            const int needs = bar->fontMetrics().size(Qt::TextShowMnemonic, opt.text).width();
            if (needs > has) Fault(bar, opt.text, needs, has);
        }
    }

    // A check box or radio button: its box, the spacing and the text.
    void Check(QAbstractButton* b)
    {
        if (b->text().isEmpty()) return;
        if (b->sizeHint().width() > b->width()) Fault(b, b->text(), b->sizeHint().width(), b->width());
    }

    // A push button: the text within the button's frame and margins.
    void Button(QPushButton* b)
    {
        if (b->text().isEmpty()) return;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (b->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
        int has = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
        if (!b->icon().isNull()) has -= b->iconSize().width() + 4;
        const int needs = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width();
        if (needs > has) Fault(b, b->text(), needs, has);
    }

    // Each shown column's title within the section's label margins.
    void Header(QHeaderView* h)
    {
        if (h->orientation() != Qt::Horizontal || !h->model() || h->isHidden()) return;
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c) || h->sectionSize(c) == 0) continue;
            const QString title = h->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            if (title.isEmpty()) continue;
            QStyleOptionHeader opt;
            opt.initFrom(h);
            opt.rect = QRect(0, 0, h->sectionSize(c), h->height());
            opt.section = c;
            opt.text = title;
            opt.orientation = Qt::Horizontal;
            const int has = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h).width();
            const int needs = h->fontMetrics().horizontalAdvance(title);
            if (needs > has) Fault(h, title, needs, has);
        }
    }

    // A column of a list that must show whole each text its rows hold and
    // each of texts, as the view's style lays a cell out and draws its text:
    // the text's room in the cell (after the icon of a decorated cell) less
    // the text margins on both sides, past which the text is cut with "...".
    void Column(QTableView* v, int column, const QStringList& texts = {}, bool decorated = false)
    {
        // The text cut most stands for the column.
        struct {
            QString text;
            int needs = 0, has = 0;
        } worst;
        auto fits = [&](const QString& text, bool icon, Qt::Alignment alignment) {
            QStyleOptionViewItem opt;
            opt.initFrom(v);
            opt.font = v->font();
            opt.fontMetrics = v->fontMetrics();
            opt.rect = QRect(0, 0, v->columnWidth(column) - (v->showGrid() ? 1 : 0), v->verticalHeader()->defaultSectionSize());
            opt.text = text;
            opt.displayAlignment = alignment;
            opt.features = QStyleOptionViewItem::HasDisplay;
            if (icon) {
                opt.features |= QStyleOptionViewItem::HasDecoration;
                opt.decorationSize = v->iconSize().isValid() ? v->iconSize() : QSize(16, 16);
            }
            const int margin = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
            const int has = v->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, v).width() - 2 * margin;
            const int needs = v->fontMetrics().horizontalAdvance(text);
            if (needs > has && needs - has > worst.needs - worst.has) worst = {text, needs, has};
        };
        QAbstractItemModel* m = v->model();
        for (int r = 0; m && r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, column);
            const QVariant align = i.data(Qt::TextAlignmentRole);
            fits(i.data(Qt::DisplayRole).toString(), !i.data(Qt::DecorationRole).isNull(),
                 align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter);
        }
        for (const QString& t : texts) fits(t, decorated, Qt::AlignLeft | Qt::AlignVCenter);
        if (worst.needs > 0) Fault(v, QStringLiteral("column %1: %2").arg(column).arg(worst.text), worst.needs, worst.has);
    }

    const std::set<std::string>& Faults() const { return m_faults; }

private:
    std::string m_where;
    std::set<std::string> m_faults;
};

} // namespace

// The fonts a process finds follow the language it starts in, so each
// language runs in a process of its own: the test program again, with this
// test and the language's locale.
TEST_F(PaneLookTest, DISABLED_TextsFitInTheLanguageOfThisProcess)
{
    const char* language = std::getenv("LANG");
    ASSERT_TRUE(language && *language);
    std::set<std::string> faults;
    auto take = [&](const CFitCheck& check) { faults.insert(check.Faults().begin(), check.Faults().end()); };
    struct Look {
        const char* name;
        int theme;
        const char* file;
        const char* ini;
        bool chosenWhileRunning; // the skin is chosen (F12) after a start without it
    } looks[] = {{"Royale", 2, nullptr, nullptr, false},
                 {"Vista", 3, nullptr, nullptr, false},
                 {"Luna large", 1, "WinXP.Luna.cjstyles", "LargeBlue.ini", false},
                 {"Luna large chosen while running", 1, "WinXP.Luna.cjstyles", "LargeBlue.ini", true}};
    for (const Look& look : looks) {
        const std::string lang = std::string(language) + ", " + look.name;
        if (look.chosenWhileRunning) {
            ASSERT_NE(Restart(language, look.theme), nullptr) << lang;
            WriteProfileString("SKIN", "SKIN_PATH", m_dir + "Styles/" + look.file);
            WriteProfileString("SKIN", "SKIN_CONFIG", look.ini);
            ASSERT_TRUE(SkinManager().Load(QString::fromStdString(m_dir + "Styles/" + look.file), QString::fromLatin1(look.ini)));
            m_frame->ApplyTheme();
            Pump(20);
        } else {
            ASSERT_NE(Restart(language, look.theme, look.file, look.ini), nullptr) << lang;
        }
        m_frame->SetPosition((std::string(StartFen) + " moves h2e2 h9g7").c_str());
        m_frame->GotoPly(0);
        Pump(20);

        ForEachPane([&](QDockWidget* dock) {
            CFitCheck check(std::string(lang) + " pane " + dock->windowTitle().toStdString());
            check.Walk(dock);
            take(check);
        });
        {
            CFitCheck check(std::string(lang) + " pane tabs");
            for (QTabBar* bar : m_frame->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) check.Tabs(bar);
            take(check);
        }
        // Every move a side can make in the language's notation, from the
        // start and after a capture, and each with the "!" of a capture.
        QStringList moves, marked;
        for (const char* line : {"", "h2h9", "h2h9 i9h9"}) {
            const auto board = bookinfotest::After(line);
            CMoveList legal{};
            GenerateLegalMoves(legal, *board);
            for (int i = 0; i < legal.count; ++i) {
                const QString text = QString::fromStdString(NotationUtf8(MoveListToText(*board, &legal.moves[i], 1)));
                moves << text;
                marked << text + QLatin1Char('!');
            }
        }
        const QStringList scores = {QStringLiteral("mate -12"), QStringLiteral("-Mate 12"), QStringLiteral("-32000")};
        {
            // Counts up to 65,536 games; every result of a game.
            CFitCheck check(std::string(lang) + " book pane");
            auto* moveList = m_frame->m_bookPane->findChild<QTableView*>(QStringLiteral("list%1").arg(IDC_BOOK_MOVE_LIST));
            auto* games = m_frame->m_bookPane->findChild<QTableView*>(QStringLiteral("list%1").arg(IDC_BOOK_GAMES_LIST));
            ASSERT_TRUE(moveList && games);
            check.Column(moveList, 0, moves, true);
            for (int c = 1; c <= 3; ++c) check.Column(moveList, c, {QStringLiteral("65536")});
            check.Column(moveList, 4, {QStringLiteral("-300")});
            check.Column(games, 0, {ResString(IDS_RESULT_RED_WINS), ResString(IDS_RESULT_DRAW), ResString(IDS_RESULT_BLACK_WINS)});
            take(check);
        }
        {
            // Two captures, then an engine's score, depth and time on each
            // row and a review move and score.
            m_frame->SetPosition((std::string(StartFen) + " moves h2h9 i9h9").c_str());
            CRecordModel& record = m_frame->m_recordModel;
            ASSERT_EQ(record.Count(), 2);
            const auto afterCannon = bookinfotest::After("h2h9");
            const MoveCode knight = IccsToMove("b7b0");
            const std::string review = NotationUtf8(MoveListToText(*afterCannon, &knight, 1));
            const std::string cells[2][5] = {{"mate -12", "23", "51.734", review, "mate 3"}, {"-300", "12", "1234.567", "?", "?"}};
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 5; ++c) record.SetText(r, c + 2, cells[r][c]);
            Pump(20);
            CFitCheck check(std::string(lang) + " record pane");
            QTableView* list = m_frame->m_recordPane->RecordList();
            const QStringList samples[kRecordColumns] = {{QStringLiteral("1024.")}, marked, scores, {QStringLiteral("99")},
                                                         {QStringLiteral("1234.567")}, marked, scores};
            for (int c = 0; c < kRecordColumns; ++c) check.Column(list, c, samples[c]);
            take(check);
        }
        {
            // A search line of each bound.
            CFitCheck check(std::string(lang) + " search details");
            check.Column(m_frame->m_searchList, 0, {QStringLiteral("99")});
            check.Column(m_frame->m_searchList, 1, {QStringLiteral("Exact"), QStringLiteral("Lower"), QStringLiteral("Upper")});
            check.Column(m_frame->m_searchList, 2, scores);
            check.Column(m_frame->m_searchList, 3, {QStringLiteral("1234.56")});
            take(check);
        }
        {
            // The record's game on the thinking board.
            m_frame->ShowSmallBoard(QString(), &m_frame->m_game, 0, 0);
            ASSERT_NE(m_frame->m_thinkBoard, nullptr);
            Pump(20);
            CFitCheck check(std::string(lang) + " thinking board");
            check.Walk(m_frame->m_thinkBoard);
            check.Column(m_frame->m_thinkBoard->MoveList(), 0, {QStringLiteral("88")});
            check.Column(m_frame->m_thinkBoard->MoveList(), 1, moves);
            take(check);
            m_frame->m_thinkBoard->hide();
        }
        m_frame->GotoPly(0);
        Pump(20);

        auto dialog = [&](QWidget* w, const std::string& name) {
            w->show();
            Pump(20);
            CFitCheck check(std::string(lang) + " " + name);
            check.Walk(w);
            take(check);
            delete w;
        };
        {
            auto* sheet = new CSettingsPropertySheet(ResString(IDS_SETTINGS_CAPTION, "設置"), m_frame);
            sheet->show();
            for (int i = 0; i < sheet->Tabs()->count(); ++i) {
                sheet->Tabs()->setCurrentIndex(i);
                Pump(20);
                CFitCheck check(std::string(lang) + " settings page " + sheet->Tabs()->tabText(i).toStdString());
                check.Walk(sheet);
                take(check);
            }
            delete sheet;
        }
        dialog(new CBookMoveDlg(m_frame), "book move dialog");
        dialog(new CEditBoardDlg(m_frame), "position dialog");
        dialog(new CLinkSchemeDlg(m_frame), "scheme manager");
        dialog(new CSchemeNameDlg(m_frame), "scheme name dialog");
        dialog(new CCustomizeDlg(m_frame), "customize dialog");
        dialog(new CAboutDlg(m_frame), "about box");
    }
    for (const std::string& f : faults) std::printf("TEXT CUT: %s\n", f.c_str());
    EXPECT_TRUE(faults.empty());
}

TEST(PaneLookTexts, EveryTextFitsItsControlInEachLanguage)
{
    for (const char* lang : {"zh_TW.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8"}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(lang));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                    QStringLiteral("--gtest_filter=PaneLookTest.DISABLED_TextsFitInTheLanguageOfThisProcess")});
        ASSERT_TRUE(run.waitForFinished(120000)) << lang;
        const QString out = QString::fromUtf8(run.readAll());
        for (const QString& line : out.split(u'\n'))
            if (line.startsWith(QLatin1String("TEXT CUT: "))) ADD_FAILURE() << line.mid(10).toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("[ RUN      ] PaneLookTest.DISABLED_TextsFit"))) << lang << ": no check ran\n"
                                                                                            << out.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << lang;
    }
}
