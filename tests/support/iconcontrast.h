#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <cstdlib>

// How many pixels of the icon, drawn at 16 x 16 on the background, clearly differ from it in
// brightness: a few dozen make a legible icon, a handful a faint one.
inline int contrastingPixels(const QIcon &icon, const QColor &background)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    painter.end();

    int contrasting = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background.rgb())) > 100) {
                ++contrasting;
            }
        }
    }
    return contrasting;
}
