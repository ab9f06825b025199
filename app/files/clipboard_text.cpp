#include "clipboard_text.h"

#include "codepage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SetClipboardBytes(const std::string& bytes, int cp)
{
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(FromCodePage(bytes, cp));
}

std::string GetClipboardBytes(int cp, std::size_t maxBytes)
{
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* m = c ? c->mimeData() : nullptr;
    if (!m || !m->hasText()) return {};
    const QString text = m->text();
    // Every character takes at least one byte, save pairs of surrogates.
    if (maxBytes && static_cast<std::size_t>(text.size()) > 2 * maxBytes) return {};
    std::string bytes = ToCodePage(text, cp);
    if (maxBytes && bytes.size() > maxBytes) return {};
    return bytes;
}

bool ClipboardHasText()
{
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* m = c ? c->mimeData() : nullptr;
    return m && m->hasText();
}
