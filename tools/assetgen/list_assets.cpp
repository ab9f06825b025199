// The check marks of the lists (book moves, legal-move tree): res/150.png, a
// box with a tick (checked), and res/151.png, the empty box (unchecked).
// 16 x 16: a white box with a black edge and tick on a transparent ground, so
// the marks show on the light and the dark lists alike.
#include "assetgen.h"

#include <QImage>
#include <QPainter>

namespace {

QImage CheckBox(bool checked)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11); // the box: pixels 2..13 on both axes
    if (checked) {
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setRenderHint(QPainter::Antialiasing);
        p.drawPolyline(QPolygonF({QPointF(4.5, 7.5), QPointF(6.8, 10.2), QPointF(11.3, 4.8)}));
    }
    p.end();
    return img;
}

bool DrawCheckMarks(const QString& bin)
{
    const QString res = bin + QStringLiteral("/res/");
    return EnsureDir(res) && CheckBox(true).save(res + "150.png", "PNG") && CheckBox(false).save(res + "151.png", "PNG");
}

AssetRegistrar reg("list check marks", DrawCheckMarks);

} // namespace
