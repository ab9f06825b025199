// The finder tool of the link-scheme manager: res/128.png, a 32 x 32 target
// (a ring with cross hairs) on a transparent ground.
#include "assetgen.h"

#include <QImage>
#include <QPainter>

namespace {

QImage FinderIcon()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 20), 2));
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawEllipse(QRectF(6, 6, 20, 20));
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.drawLine(QPointF(16.5, 1), QPointF(16.5, 12));
    p.drawLine(QPointF(16.5, 21), QPointF(16.5, 31));
    p.drawLine(QPointF(1, 16.5), QPointF(12, 16.5));
    p.drawLine(QPointF(21, 16.5), QPointF(31, 16.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 20, 20));
    p.drawEllipse(QRectF(14.5, 14.5, 4, 4));
    p.end();
    return img;
}

bool DrawFinderIcon(const QString& bin)
{
    const QString res = bin + QStringLiteral("/res/");
    return EnsureDir(res) && FinderIcon().save(res + "128.png", "PNG");
}

AssetRegistrar reg("link finder icon", DrawFinderIcon);

} // namespace
