#include "clipboard_text.h"

#include "codepage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SetClipboardBytes(const std::string& bytes, int cp)
{
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(FromCodePage(bytes, cp));
}

std::string GetClipboardBytes(int cp)
{
    QClipboard* c = QGuiApplication::clipboard();
    if (!c) return {};
    return ToCodePage(c->text(), cp);
}

bool ClipboardHasText()
{
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* m = c ? c->mimeData() : nullptr;
    return m && m->hasText();
}
