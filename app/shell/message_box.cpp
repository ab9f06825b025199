/*
 * Settles a caption, falling from the caller's text to the string table to the built-in title,
 * then runs a modal box and returns its button.
 */
#include "message_box.h"

#include "res_strings.h"
#include "resource_ids.h"

QString MessageCaption(const QString& caption)
{
    if (!caption.isEmpty()) return caption;
    // A language file may give this id an empty text, which ResString returns as it is, so the
    // built-in title is asked for separately.
    const QString title = ResString(IDS_APP_TITLE);
    return title.isEmpty() ? BuiltInString(IDS_APP_TITLE) : title;
}

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton, const QString& name)
{
    QMessageBox box(icon, MessageCaption(caption), text, buttons, owner);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    if (!name.isEmpty()) box.setObjectName(name);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
