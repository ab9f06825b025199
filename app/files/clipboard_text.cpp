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

namespace {

// The formats of text, the one that names its encoding first: on X11 its
// bytes come as the other program offered them, where Qt gives "text/plain"
// decoded (UTF8_STRING as UTF-8, STRING as Latin-1). A program may offer
// only the named one.
constexpr const char* kTextFormats[] = {"text/plain;charset=utf-8", "text/plain"};

const QMimeData* ClipboardText()
{
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* m = c ? c->mimeData() : nullptr;
    if (!m) return nullptr;
    if (m->hasText()) return m;
    for (const char* format : kTextFormats)
        if (m->hasFormat(QLatin1String(format))) return m;
    return nullptr;
}

} // namespace

std::string GetClipboardBytes(int cp, std::size_t maxBytes)
{
    const QMimeData* m = ClipboardText();
    if (!m) return {};
    // The text's own bytes, up to a zero byte (where 8-bit text ends). Most
    // programs offer UTF-8; bytes that are not UTF-8 are taken to be the
    // program's own text already (GBK, or Big5 with the Big5 tables).
    QByteArray raw;
    for (const char* format : kTextFormats) {
        raw = m->data(QLatin1String(format));
        if (!raw.isEmpty()) break;
    }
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

bool ClipboardHasText() { return ClipboardText() != nullptr; }

bool Latin1TextBytes(const std::string& utf8, std::string& bytes)
{
    if (!IsUtf8Text(utf8)) return false;
    const QString text = QString::fromStdString(utf8);
    bool high = false;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF) return false;
        high = high || c.unicode() >= 0x80;
    }
    if (!high) return false;
    bytes = text.toLatin1().toStdString();
    return true;
}

bool HasUnreadableText(const std::string& bytes)
{
    if (IsUtf8Text(bytes)) return bytes.find("\xEF\xBF\xBD") != std::string::npos;  // U+FFFD
    std::string read;
    return !ConvertCodePageExactly(bytes, CP_GBK, CP_UTF8, read) && !ConvertCodePageExactly(bytes, CP_BIG5, CP_UTF8, read);
}
