#include "clipboard_text.h"

#include "codepage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

void SetClipboardBytes(const std::string& bytes, int cp)
{
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(FromCodePage(bytes, cp));
}

std::string GetClipboardBytes(int cp, std::size_t maxBytes)
{
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* m = c ? c->mimeData() : nullptr;
    if (!m || !m->hasText()) return {};
    // The text's own bytes, up to a zero byte (where 8-bit text ends). Most
    // programs offer UTF-8; bytes that are not UTF-8 are taken to be the
    // program's own text already (GBK, or Big5 with the Big5 tables).
    QByteArray raw = m->data(QStringLiteral("text/plain"));
    if (raw.isEmpty()) raw = m->text().toUtf8();
    if (const qsizetype zero = raw.indexOf('\0'); zero >= 0) raw.truncate(zero);
    // UTF-8 takes at most 4 bytes for a character the code page writes in 1 or more.
    if (maxBytes && static_cast<std::size_t>(raw.size()) > 4 * maxBytes) return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    std::string bytes = utf8.hasError() ? raw.toStdString() : ToCodePage(text, cp);
    if (maxBytes && bytes.size() > maxBytes) return {};
    return bytes;
}

bool ClipboardHasText()
{
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* m = c ? c->mimeData() : nullptr;
    return m && m->hasText();
}
