// Cutting the engine's output into lines.
#include <algorithm>
#include <cstring>

#include "engine_process.h"

namespace {

void CutAtCarriageReturn(std::string& line)
{
    const std::size_t cr = line.find('\r');
    if (cr != std::string::npos)
        line.resize(cr);
}

} // namespace

std::size_t CEngineLineBuffer::Append(const char* bytes, std::size_t length)
{
    const std::size_t n = std::min<std::size_t>(length, static_cast<std::size_t>(Room()));
    if (n > 0) {
        std::memcpy(m_lineBuffer + m_bufferedBytes, bytes, n);
        m_bufferedBytes += static_cast<int>(n);
    }
    return n;
}

bool CEngineLineBuffer::TakeLine(std::string& out)
{
    for (;;) {
        if (m_bufferedBytes == 0)
            return false;
        const char* lf = static_cast<const char*>(std::memchr(m_lineBuffer, '\n', m_bufferedBytes));
        if (m_skipToLineEnd) {
            // The tail of an overlong line: drop it up to and with its line feed.
            if (!lf) {
                m_bufferedBytes = 0;
                return false;
            }
            const int used = static_cast<int>(lf - m_lineBuffer) + 1;
            std::memmove(m_lineBuffer, m_lineBuffer + used, m_bufferedBytes - used);
            m_bufferedBytes -= used;
            m_skipToLineEnd = false;
            continue;
        }
        if (lf) {
            const int length = static_cast<int>(lf - m_lineBuffer);
            out.assign(m_lineBuffer, length);
            std::memmove(m_lineBuffer, lf + 1, m_bufferedBytes - length - 1);
            m_bufferedBytes -= length + 1;
            CutAtCarriageReturn(out);
            return true;
        }
        if (m_bufferedBytes == kEngineBufferSize) {
            // A full buffer without a line feed: its first part is the line,
            // the rest of that line is dropped as it arrives.
            out.assign(m_lineBuffer, kEngineLineMax);
            m_bufferedBytes = 0;
            m_skipToLineEnd = true;
            CutAtCarriageReturn(out);
            return true;
        }
        return false;
    }
}

bool CEngineLineBuffer::TakeRest(std::string& out)
{
    const bool skipping = m_skipToLineEnd;
    m_skipToLineEnd = false;
    if (m_bufferedBytes == 0 || skipping) {
        m_bufferedBytes = 0;
        return false;
    }
    out.assign(m_lineBuffer, m_bufferedBytes);
    m_bufferedBytes = 0;
    CutAtCarriageReturn(out);
    return true;
}

void CEngineLineBuffer::Clear()
{
    m_bufferedBytes = 0;
    m_skipToLineEnd = false;
}
