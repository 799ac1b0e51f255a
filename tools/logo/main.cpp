// Draws the application logo: a blue rounded tile with a white archive box and a check mark, built from a few
// thick shapes so that it still reads at 16 px in the tray. Usage: tamsel_logo <output.png> [size]

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

QImage draw(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    // Tile in the program's theme colour, slightly lighter at the top.
    QLinearGradient fill(0, 0, 0, 256);
    fill.setColorAt(0, QColor(0x3b, 0x82, 0xf6));
    fill.setColorAt(1, QColor(0x1d, 0x4e, 0xd8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 56, 56);

    // Archive box: a lid and a body, white.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(48, 60, 160, 40), 12, 12);
    QPainterPath body;
    body.addRoundedRect(QRectF(60, 108, 136, 96), 14, 14);
    painter.drawPath(body);

    // Check mark cut into the body in the tile colour.
    QPen check(QColor(0x25, 0x63, 0xeb), 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(check);
    painter.setBrush(Qt::NoBrush);
    QPainterPath mark;
    mark.moveTo(94, 156);
    mark.lineTo(118, 178);
    mark.lineTo(162, 132);
    painter.drawPath(mark);
    painter.end();
    return image;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fputs("usage: tamsel_logo <output.png> [size]\n", stderr);
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : 256;
    if (size < 16 || size > 1024) {
        std::fputs("tamsel_logo: size must be 16 to 1024\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!draw(size).save(out, "PNG")) {
        std::fprintf(stderr, "tamsel_logo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
