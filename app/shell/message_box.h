// The main program's message boxes. Every box has a caption: one shown
// without its own gets the program's title (string 57344), where the window
// system would put the application's name, which is the main window's class.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// caption, or the program's title when caption is empty.
QString MessageCaption(const QString& caption);

// A modal box over owner; name (when given) is the box's object name.
// Returns the button chosen.
QMessageBox::StandardButton ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                           const QString& name = {});
