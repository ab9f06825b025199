/*
 * Builds the about box in its constructor, stacking a picture, three lines of text and an OK
 * button in one layout; the widgets belong to the dialog and are deleted with it.
 */
#include "about_dlg.h"

#include "program_folder.h"
#include "regular_files.h"
#include "resource_ids.h"
#include "res_strings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg%1").arg(IDD_ABOUTBOX));
    setWindowTitle(DialogText(IDD_ABOUTBOX, 0, "關於 墨翎子"));
    auto* lay = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("AboutPicture"));
    const QString banner = QString::fromStdString(ProgramPath("png/about.png"));
    // When the picture cannot be loaded, the label stays empty and the rest of the box is
    // unaffected.
    if (const QImage img = LoadImageFile(banner); !img.isNull()) picture->setPixmap(QPixmap::fromImage(img));
    picture->setAlignment(Qt::AlignCenter);
    lay->addWidget(picture);
    auto* version = new QLabel(DialogText(IDD_ABOUTBOX, IDS_ABOUT_VERSION, "墨翎 版本資訊"), this);
    version->setObjectName(QStringLiteral("Static%1").arg(IDS_ABOUT_VERSION));
    lay->addWidget(version);
    lay->addWidget(new QLabel(DialogText(IDD_ABOUTBOX, 1046, "墨翎子 象棋對弈、研究與記譜程序"), this));
    lay->addWidget(new QLabel(DialogText(IDD_ABOUTBOX, 1047, "版本 0.1 (Linux / Qt 6)"), this));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(DialogText(IDD_ABOUTBOX, 1, "確定"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    // The button box only emits accepted; without this connection OK would leave the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    lay->addWidget(buttons);
}
