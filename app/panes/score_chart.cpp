#include "score_chart.h"

#include "game_models.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <string_view>

namespace {

// Where needle (lower case) first stands in text, in any case; npos when not.
std::size_t FindNoCase(const std::string& text, const char* needle)
{
    const std::size_t n = std::char_traits<char>::length(needle);
    for (std::size_t i = 0; i + n <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(text[i + k])) == needle[k]) ++k;
        if (k == n) return i;
    }
    return std::string::npos;
}

// The decimal number a text starts with (blanks and a sign allowed), as
// atof reads it but in any locale; 0 without one.
double LeadingNumber(const std::string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (ptr == p) return 0;
    if (ec == std::errc::result_out_of_range) {
        // Too large for a double ("1e999"): as far out as the chart goes; too
        // small ("1e-999"): nothing.
        const std::string_view number(p, static_cast<std::size_t>(ptr - p));
        const std::size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        v = tiny ? 0 : HUGE_VAL;
    }
    return negative ? -v : v;
}

// The chart value of a mate the side to move gives (a mate it takes: the negation).
constexpr double kMateChartValue = 990;
// A number's value on the chart is held within this distance of 0.
constexpr double kChartValueLimit = 1000000;

constexpr QRgb kGridColour = qRgb(228, 228, 228);
constexpr QRgb kMiddleColour = qRgb(128, 128, 128);
constexpr QRgb kScoreColour = qRgb(255, 0, 0);
constexpr QRgb kMarkColour = qRgb(0, 0, 255);

QPen PixelPen(QRgb colour)
{
    QPen pen{QColor(colour)};
    pen.setWidth(0);  // cosmetic, one pixel
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

double ChartScoreValue(const std::string& text, int side)
{
    // "Mate 3" and "-Mate 3", "mate 3" and "mate -3", as engines report
    // them: for the side to move.
    const double red = side == 1 ? -1 : 1;
    if (FindNoCase(text, "-mate") != std::string::npos) return -kMateChartValue * red;
    const std::size_t mate = FindNoCase(text, "mate");
    if (mate != std::string::npos) {
        std::size_t i = mate + 4;
        while (i < text.size() && text[i] == ' ') ++i;
        return (i < text.size() && text[i] == '-' ? -kMateChartValue : kMateChartValue) * red;
    }
    double v = LeadingNumber(text) * 10;
    if (std::isnan(v)) return 0;
    return std::clamp(v, -kChartValueLimit, kChartValueLimit);
}

int ChartStep(int width, int rows)
{
    const int n = std::max(rows, 20);
    return std::max((width - 20) / n, 1);
}

int ChartY(int mid, double value) { return static_cast<int>(mid - value * 0.01); }

CChartWnd::CChartWnd(const CRecordModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ScoreChart"));
    // The paint covers every pixel: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

void CChartWnd::DrawScoreChart(QPainter& dc, const QSize& size) const
{
    const int w = size.width(), h = size.height(), mid = h / 2;
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.fillRect(QRect(0, 0, w, h), Qt::white);
    const int n = m_model.Count();
    const int step = ChartStep(w, n);

    dc.setPen(PixelPen(kGridColour));
    for (int k = 1; k <= n; ++k) dc.drawLine(k * step, 0, k * step, h);
    for (int i = 1; i <= 19; ++i) {
        dc.drawLine(0, mid - 10 * i, w, mid - 10 * i);
        dc.drawLine(0, mid + 10 * i, w, mid + 10 * i);
    }
    dc.setPen(PixelPen(kMiddleColour));
    dc.drawLine(0, mid, w, mid);

    dc.setPen(PixelPen(kScoreColour));
    QPoint at(0, mid);
    for (int j = 0; j < n; ++j) {
        std::string text = m_model.Text(j, 2);
        if (text == "?") text = m_model.Text(j, 6);
        if (text == "?") continue;  // no point: the line runs on to the next one
        const QPoint next((j + 1) * step, ChartY(mid, ChartScoreValue(text, m_model.Row(j).scoreSide)));
        dc.drawLine(at, next);
        at = next;
    }

    const int s = m_model.Selected();
    if (s >= 0 && s < n) {
        dc.setPen(PixelPen(kMarkColour));
        dc.drawLine((s + 1) * step, 0, (s + 1) * step, h);
    }
}

void CChartWnd::OnChartClick(int x, int)
{
    if (computerPlays && computerPlays()) return;
    if (x < 0) return;
    const int rows = m_model.Count();
    const int row = x / ChartStep(width(), rows);
    if (row < rows && gotoRow) gotoRow(row);
}

void CChartWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawScoreChart(dc, size());
}

void CChartWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        const QPoint p = e->position().toPoint();
        OnChartClick(p.x(), p.y());
    }
    QWidget::mousePressEvent(e);
}
