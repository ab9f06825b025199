#include "edit_board_dlg.h"

#include "dialog_units.h"
#include "message_box.h"
#include "res_strings.h"
#include "resource_ids.h"
#include "window_place.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

// The template, in dialog units: client 242 x 252, the controls along the bottom.
struct ControlPlace {
    int id;
    int x, y, w, h;
    const char* text;
};
constexpr ControlPlace kRedFirst{IDC_EDIT_RED_FIRST, 7, 215, 82, 10, "紅先"};
constexpr ControlPlace kButtons[5] = {
    {IDC_EDIT_START, 7, 231, 35, 14, "開始"},
    {IDC_EDIT_CURRENT, 44, 231, 34, 14, "當前"},
    {IDC_EDIT_CLEAR, 79, 231, 34, 14, "清空"},
    {IDC_EDIT_OK, 163, 231, 30, 14, "確定"},
    {IDC_EDIT_CANCEL, 205, 231, 30, 14, "取消"},
};
constexpr int kDialogW = 242, kDialogH = 252;
constexpr int kBottomMargin = 7; // below the buttons, dialog units
constexpr int kImageGap = 4;     // pixels between the board image and the controls

} // namespace

CEditBoardDlg::CEditBoardDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditBoardDlg%1").arg(IDD_EDIT_BOARD));
    setWindowTitle(DialogText(IDD_EDIT_BOARD, 0, "編輯棋盤"));
    // The picture covers the whole client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The held piece follows the cursor with no button down.
    setMouseTracking(true);
    m_pBoard = &m_editBoard;

    m_redFirstBox = new QCheckBox(DialogText(IDD_EDIT_BOARD, kRedFirst.id, kRedFirst.text), this);
    m_redFirstBox->setObjectName(QStringLiteral("check%1").arg(kRedFirst.id));
    connect(m_redFirstBox, &QCheckBox::clicked, this, &CEditBoardDlg::OnEditRedFirst);
    for (int i = 0; i < 5; ++i) {
        const ControlPlace& c = kButtons[i];
        m_buttons[i] = new QPushButton(DialogText(IDD_EDIT_BOARD, c.id, c.text), this);
        m_buttons[i]->setObjectName(QStringLiteral("button%1").arg(c.id));
        m_buttons[i]->setAutoDefault(false);
    }
    Button(IDC_EDIT_OK)->setDefault(true);
    connect(Button(IDC_EDIT_START), &QPushButton::clicked, this, &CEditBoardDlg::OnEditStartPosition);
    connect(Button(IDC_EDIT_CURRENT), &QPushButton::clicked, this, &CEditBoardDlg::OnEditCurrentPosition);
    connect(Button(IDC_EDIT_CLEAR), &QPushButton::clicked, this, &CEditBoardDlg::OnEditClearBoard);
    connect(Button(IDC_EDIT_OK), &QPushButton::clicked, this, &CEditBoardDlg::OnEditOK);
    connect(Button(IDC_EDIT_CANCEL), &QPushButton::clicked, this, &CEditBoardDlg::reject);
}

CEditBoardDlg::~CEditBoardDlg() = default;

QPushButton* CEditBoardDlg::Button(int id) const
{
    for (int i = 0; i < 5; ++i)
        if (kButtons[i].id == id) return m_buttons[i];
    return nullptr;
}

QRect CEditBoardDlg::PaletteRect() const
{
    const BoardPoint first = EditPaletteCell(Geometry(), m_boardWidth, 0);
    return QRect(first.x, first.y, 2 * m_cell, kEditPaletteRows * m_cell);
}

void CEditBoardDlg::showEvent(QShowEvent* e)
{
    OnInitDialog();
    QDialog::showEvent(e);
}

void CEditBoardDlg::OnInitDialog()
{
    if (m_initialized) return;
    m_initialized = true;
    m_heldLetter = kEditNoLetter;
    LoadBoardSkin(0);
    LayOut();
    SetEditFen(m_editFen);
    // The keyboard starts on the first control, as in any dialog.
    m_redFirstBox->setFocus();
}

void CEditBoardDlg::LayOut()
{
    // The template's places, moved down as far as the board image needs:
    // the client area always holds the image, the palette right of it and
    // the controls below it. In a large font the template grows past the
    // image; where the dialog would then be too tall for its screen (frame
    // included), the controls move up towards the image, no nearer than
    // just below it, and the dialog is that much shorter.
    const DialogBaseUnits base = DialogBaseUnitsOf(font());
    const int templateTop = DialogYToPixels(kRedFirst.y, base);
    const QRect buttons = DialogRectToPixels(QRect(kButtons[0].x, kButtons[0].y, kButtons[0].w, kButtons[0].h), base);
    const int templateHeight = std::max(DialogYToPixels(kDialogH, base), buttons.bottom() + 1 + DialogYToPixels(kBottomMargin, base));
    const int belowImage = m_boardHeight + kImageGap - templateTop;
    int down = std::max(0, belowImage);
    const int tooTall = templateHeight + down - RoomOnScreen(*this).height();
    if (tooTall > 0) down = std::max(belowImage, down - tooTall);
    auto place = [&](QWidget* w, const ControlPlace& c) {
        w->setGeometry(DialogRectToPixels(QRect(c.x, c.y, c.w, c.h), base).translated(0, down));
    };
    place(m_redFirstBox, kRedFirst);
    for (int i = 0; i < 5; ++i) place(m_buttons[i], kButtons[i]);

    const int width = std::max(DialogXToPixels(kDialogW, base), m_boardWidth + EditPaletteWidth(Geometry()));
    setFixedSize(width, templateHeight + down);
}

void CEditBoardDlg::SetEditFen(const std::string& fen)
{
    m_bRedFirst = LoadEditBoard(m_editBoard, fen);
    m_redFirstBox->setChecked(m_bRedFirst);
    DrawSmallBoard();
}

void CEditBoardDlg::DrawSmallBoard()
{
    ++m_redrawCount;
    update();
}

void CEditBoardDlg::OnEditStartPosition() { SetEditFen(kEditStartFen); }
void CEditBoardDlg::OnEditCurrentPosition() { SetEditFen(m_editFen); }
void CEditBoardDlg::OnEditClearBoard() { SetEditFen(kEditClearFen); }

void CEditBoardDlg::OnEditRedFirst()
{
    // The box has toggled itself; the side follows, and with it the lamps.
    m_editBoard.side = 1 - m_editBoard.side;
    m_bRedFirst = m_redFirstBox->isChecked();
    DrawSmallBoard();
}

void CEditBoardDlg::OnEditOK()
{
    m_bRedFirst = m_redFirstBox->isChecked();
    const std::string fen = EditBoardResultFen(m_editBoard, m_bRedFirst);
    // A game needs both kings: keep the dialog and its position open rather
    // than lose the set-up.
    if (!EditFenPlayable(fen)) {
        ShowMessage(ResString(IDS_EDIT_NEEDS_KINGS, "局面無效：紅黑雙方都必須有帥（將）。"));
        return;
    }
    m_editFen = fen;
    accept();
}

void CEditBoardDlg::ShowMessage(const QString& text)
{
    if (m_message)
        m_message(text);
    else
        ShowMessageBox(this, QMessageBox::Warning, ResString(IDS_NOTICE), text);
}

void CEditBoardDlg::OnLButtonDown(const QPoint& point)
{
    m_cursor = point;
    const EditClick c = EditBoardLeftClick(m_editBoard, m_heldLetter, Geometry(), m_boardWidth, point.x(), point.y());
    if (c != EditClick::Refused) DrawSmallBoard();
}

void CEditBoardDlg::OnRButtonDown(const QPoint& point)
{
    m_cursor = point;
    EditBoardRightClick(m_editBoard, m_heldLetter, Geometry(), point.x(), point.y());
    DrawSmallBoard();
}

void CEditBoardDlg::OnMouseMove(const QPoint& point)
{
    m_cursor = point;
    if (m_heldLetter != kEditNoLetter) DrawSmallBoard();
}

void CEditBoardDlg::DrawOverlay(QPainter& dc, const QRect&)
{
    const int size = m_pieceSize;
    if (m_heldLetter >= 0 && m_heldLetter < 14 && !m_pieceImages[m_heldLetter].isNull())
        dc.drawImage(QPoint(m_cursor.x() - size / 2, m_cursor.y() - size / 2), m_pieceImages[m_heldLetter],
                     QRect(0, 0, size, size));
    for (int letter = 0; letter < 14; ++letter) {
        if (m_pieceImages[letter].isNull()) continue;
        const BoardPoint at = EditPaletteCell(Geometry(), m_boardWidth, letter);
        dc.drawImage(QPoint(at.x, at.y), m_pieceImages[letter], QRect(0, 0, size, size));
    }
}

void CEditBoardDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBoard(p, rect(), palette().color(QPalette::Button));
}

void CEditBoardDlg::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(pt);
    else if (e->button() == Qt::RightButton)
        OnRButtonDown(pt);
    QDialog::mousePressEvent(e);
}

void CEditBoardDlg::mouseMoveEvent(QMouseEvent* e)
{
    OnMouseMove(e->position().toPoint());
    QDialog::mouseMoveEvent(e);
}
