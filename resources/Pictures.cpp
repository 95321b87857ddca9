#include "Pictures.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace korvalin {

namespace {

const QColor kBlue(0x2f, 0x4f, 0x7f);
const QColor kLightBlue(0x7f, 0x9f, 0xcf);
const QColor kOrange(0xe0, 0x8a, 0x1e);
const QColor kBrown(0x8a, 0x4f, 0x08);

// Paints on a 64 × 64 canvas scaled to the pixmap.
QPixmap canvas(int side, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 64.0, side / 64.0);
    paint(p);
    return pixmap;
}

// One square with a bent arrow leaving it; the icon is this drawn twice, the second time
// turned half way round the centre in the other colours.
void paintReplaceHalf(QPainter& p, const QColor& line, const QColor& fill) {
    p.setPen(QPen(line, 3));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(4, 6, 24, 24), 4, 4);
    QPainterPath arrow;
    arrow.moveTo(34, 16);
    arrow.lineTo(46, 16);
    arrow.quadTo(54, 16, 54, 24);
    arrow.lineTo(54, 28);
    arrow.moveTo(48, 22);
    arrow.lineTo(54, 28);
    arrow.lineTo(60, 22);
    p.setPen(QPen(line, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
}

void paintReplaceIcon(QPainter& p) {
    paintReplaceHalf(p, kBlue, kLightBlue);
    p.translate(64, 64);
    p.rotate(180);
    paintReplaceHalf(p, kBrown, kOrange);
}

QIcon iconFrom(void (*paint)(QPainter&)) {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(canvas(side, paint));
    return icon;
}

} // namespace

void paintProgramIcon(QPainter& p) {
    p.setPen(QPen(kBlue, 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 4, 38, 50), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kLightBlue);
    p.drawRect(QRectF(16, 13, 26, 4));
    p.drawRect(QRectF(16, 22, 20, 4));
    p.drawRect(QRectF(16, 40, 16, 4));
    p.setBrush(kOrange);
    p.drawRect(QRectF(16, 31, 24, 4));
    p.setPen(QPen(kBrown, 2));
    p.drawEllipse(QPointF(46, 46), 14, 14);
    QPainterPath arrows;
    arrows.moveTo(38, 43);
    arrows.lineTo(52, 43);
    arrows.lineTo(47, 38);
    arrows.moveTo(54, 49);
    arrows.lineTo(40, 49);
    arrows.lineTo(45, 54);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrows);
}

QIcon programIcon() {
    return iconFrom(paintProgramIcon);
}

QIcon replaceIcon() {
    return iconFrom(paintReplaceIcon);
}

namespace {

// The maker's blue canvas, drawn at four times the size so that stretching it stays smooth.
QPixmap makerCanvas(QSize size) {
    QPixmap pixmap(size * 4);
    pixmap.fill(kBlue);
    return pixmap;
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

} // namespace

void takeDesignFace(QFont& font) {
    for (const QString& family : {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}) {
        if (QFontDatabase::hasFamily(family)) {
            font.setFamily(family);
            break;
        }
    }
}

QFont brandFont() {
    QFont font = QGuiApplication::font();
    takeDesignFace(font);
    font.setBold(true);
    return font;
}

QPixmap makerLogo(QSize size, const QFont& face) {
    QPixmap pixmap = makerCanvas(size);
    const QSize canvasSize = pixmap.size();
    QPainter p(&pixmap);
    prepare(p);
    const qreal h = canvasSize.height();
    const qreal w = canvasSize.width();
    p.fillRect(QRectF(0, h * 0.86, w, h * 0.14), kOrange);
    // The "T" mark.
    QPainterPath mark;
    mark.addRect(QRectF(h * 0.25, h * 0.15, h * 0.6, h * 0.15));
    mark.addRect(QRectF(h * 0.475, h * 0.15, h * 0.15, h * 0.6));
    p.fillPath(mark, kOrange);
    const QString name = QStringLiteral("Tervanox Software");
    const qreal room = w - h * 1.1 - h * 0.15; // after the mark, with a margin at the end
    QFont font = face;
    font.setPixelSize(qMax(1, int(h * 0.55)));
    // A face wider than Arial gets a smaller size rather than a cut name.
    const qreal needed = QFontMetricsF(font).horizontalAdvance(name);
    if (needed > room)
        font.setPixelSize(qMax(1, int(font.pixelSize() * room / needed)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(h * 1.1, 0, room, h * 0.86), Qt::AlignLeft | Qt::AlignVCenter, name);
    p.end();
    return pixmap;
}

QPixmap makerBanner(QSize size, const QFont& face) {
    QPixmap pixmap = makerCanvas(size);
    const QSize canvasSize = pixmap.size();
    QPainter p(&pixmap);
    prepare(p);
    const qreal w = canvasSize.width();
    const qreal h = canvasSize.height();
    p.fillRect(QRectF(w * 0.86, 0, w * 0.14, h), kOrange);
    // The "T" mark at the top, as wide as the blue part allows.
    const qreal side = w * 0.86;
    QPainterPath mark;
    mark.addRect(QRectF(side * 0.2, side * 0.25, side * 0.6, side * 0.15));
    mark.addRect(QRectF(side * 0.425, side * 0.25, side * 0.15, side * 0.6));
    p.fillPath(mark, kOrange);
    // The name reads upwards, as on the spine of a book lying on its back.
    const QString name = QStringLiteral("Tervanox Software");
    const qreal room = h - side * 1.5; // below the mark, with a margin at the foot
    QFont font = face;
    font.setPixelSize(qMax(1, int(side * 0.5)));
    // A banner too short for the name gets a smaller one rather than a cut one.
    const qreal needed = QFontMetricsF(font).horizontalAdvance(name);
    if (needed > room)
        font.setPixelSize(qMax(1, int(font.pixelSize() * room / needed)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.translate(0, h);
    p.rotate(-90);
    p.drawText(QRectF(side * 0.3, 0, room, side), Qt::AlignLeft | Qt::AlignVCenter, name);
    p.end();
    return pixmap;
}

QCursor makerLinkCursor() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The usual arrow, its tip one pixel in so the outline is not cut off.
    const QPointF arrow[] = {{1, 1},   {1, 20},     {5.5, 15.5}, {9, 23},
                             {12, 22}, {8.5, 14.5}, {14.5, 14.5}};
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow, 7);
    // A small globe: the way out to the web.
    const QPointF centre(23, 23);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(kBlue);
    p.drawEllipse(centre, 8, 8);
    p.setPen(QPen(kLightBlue, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 3.5, 7);
    p.drawLine(QPointF(15.5, 23), QPointF(30.5, 23));
    p.drawLine(QPointF(23, 15.5), QPointF(23, 30.5));
    p.drawLine(QPointF(16.8, 19), QPointF(29.2, 19));
    p.drawLine(QPointF(16.8, 27), QPointF(29.2, 27));
    p.end();
    return QCursor(pixmap, 1, 1);
}

} // namespace korvalin
