// Draws the eight L-network pictures of the impedance matching dialog as PNG files. Each name
// reads from the matched side to the load: s or p for series or shunt, then L or C.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int width = 324;
constexpr int top = 50;    // the signal line
constexpr int plane = 72;  // the reference plane
constexpr int loadX = 290; // the load's axis
// In pixels. The coils split it into 4 turns by integer division, 15 pixels each, so it must stay
// a multiple of 4 or the coil ends short of the line.
constexpr int elementLength = 60;

// Paints one circuit onto its own image. rails() has to run before series(), which erases a piece
// of the signal line to put the element there; finish() comes last.
class Circuit
{
public:
    // The 38 pixels below the return line leave room for the ground symbol, which reaches 20
    // pixels down, and the reference plane, which reaches 22. A height of 196 puts the return line
    // at 158.
    Circuit(int height) : image(width, height, QImage::Format_ARGB32), ground(height - 38)
    {
        // A new QImage has undefined pixels, so it is filled before any drawing.
        image.fill(Qt::white);
        p.begin(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }

    // Ends the painter before the image is handed out; no drawing method may be called afterwards.
    QImage finish()
    {
        p.end();
        return image;
    }

    void referencePlaneAndArrow()
    {
        const int middle = (top + ground) / 2;
        // The dashed grey pen is kept between save() and restore(), so that the arrow and all
        // later elements use the solid black one.
        p.save();
        p.setPen(QPen(QColor(90, 90, 90), 2, Qt::CustomDashLine, Qt::FlatCap));
        QPen dashed = p.pen();
        // Dash lengths count in pen widths: 3 at a width of 2 gives dashes and gaps of 6 pixels.
        dashed.setDashPattern({3, 3});
        p.setPen(dashed);
        p.drawLine(plane, top - 30, plane, ground + 22);
        p.restore();
        // The shaft stops inside the arrow head, which spans plane - 16 to plane - 4, so no gap
        // shows between them.
        p.drawLine(6, middle, plane - 8, middle);
        QPainterPath head;
        head.moveTo(plane - 4, middle);
        head.lineTo(plane - 16, middle - 6);
        head.lineTo(plane - 16, middle + 6);
        head.closeSubpath();
        p.fillPath(head, Qt::black);
        QFont big("DejaVu Sans");
        big.setPixelSize(17);
        QFont small("DejaVu Sans");
        small.setPixelSize(10);
        p.setFont(big);
        p.drawText(QPoint(5, middle - 10), "Z");
        p.setFont(small);
        p.drawText(QPoint(16, middle - 6), "matched");
    }

    void rails(int from)
    {
        p.drawLine(from, top, loadX, top);
        p.drawLine(from, ground, loadX, ground);
        groundSymbol(loadX, ground);
    }

    void load()
    {
        const QRect box(loadX - 9, (top + ground) / 2 - 24, 18, 48);
        p.drawLine(loadX, top, loadX, box.top());
        // QRect::bottom() is top + height - 1, so one is added to start at the box's real lower
        // edge.
        p.drawLine(loadX, box.bottom() + 1, loadX, ground);
        p.fillRect(box, Qt::white);
        p.drawRect(box);
        label(QPoint(box.left() - 18, box.center().y() + 6), "Z");
    }

    // A series element between x and x + elementLength on the signal line.
    void series(char kind, int x, const QString &name)
    {
        // Opens the signal line drawn by rails(); without this the line would run through the coil
        // or between the plates.
        clearLine(x, top);
        if (kind == 'L') {
            horizontalCoil(x, top);
        } else {
            // Two plates 10 pixels apart around the centre: for x = 94 they stand at 119 and 129.
            const int c = x + elementLength / 2;
            p.drawLine(x, top, c - 5, top);
            p.drawLine(c + 5, top, x + elementLength, top);
            p.drawLine(c - 5, top - 14, c - 5, top + 14);
            p.drawLine(c + 5, top - 14, c + 5, top + 14);
        }
        label(QPoint(x + elementLength / 2 - textWidth(name) / 2, top - 20), name);
    }

    // A shunt element from the signal line at x down to the return line.
    void shunt(char kind, int x, const QString &name)
    {
        dot(x, top);
        dot(x, ground);
        // The element is centred between the lines: with the return line at 158 the middle is 104
        // and the element covers 74 to 134.
        const int middle = (top + ground) / 2;
        const int start = middle - elementLength / 2;
        p.drawLine(x, top, x, start);
        p.drawLine(x, start + elementLength, x, ground);
        if (kind == 'L') {
            verticalCoil(x, start);
        } else {
            p.drawLine(x, start, x, middle - 5);
            p.drawLine(x, middle + 5, x, start + elementLength);
            p.drawLine(x - 14, middle - 5, x + 14, middle - 5);
            p.drawLine(x - 14, middle + 5, x + 14, middle + 5);
        }
        label(QPoint(x + 16, middle + 6), name);
    }

private:
    // Must use the same font and size as label(), or series() would centre its names wrongly.
    int textWidth(const QString &text)
    {
        QFont f("DejaVu Sans");
        f.setPixelSize(15);
        return QFontMetrics(f).horizontalAdvance(text);
    }

    void label(QPoint at, const QString &text)
    {
        QFont f("DejaVu Sans");
        f.setPixelSize(15);
        p.setFont(f);
        p.drawText(at, text);
    }

    // Leaves one pixel at each end, so that the remaining line still joins the element.
    void clearLine(int x, int y) { p.fillRect(x + 1, y - 2, elementLength - 2, 4, Qt::white); }

    void horizontalCoil(int x, int y)
    {
        const int turns = 4;
        const int d = elementLength / turns;
        for (int i = 0; i < turns; i++) {
            // Qt measures arc angles in sixteenths of a degree, counterclockwise from three
            // o'clock; this is the upper half circle.
            p.drawArc(QRectF(x + i * d, y - d / 2.0, d, d), 0, 180 * 16);
        }
    }

    void verticalCoil(int x, int y)
    {
        const int turns = 4;
        const int d = elementLength / turns;
        for (int i = 0; i < turns; i++) {
            // Starts at twelve o'clock and runs clockwise, giving bulges to the right.
            p.drawArc(QRectF(x - d / 2.0, y + i * d, d, d), 90 * 16, -180 * 16);
        }
    }

    void dot(int x, int y)
    {
        // Restoring the brush matters: a black brush left set would fill the box that load()
        // outlines later.
        p.save();
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(x, y), 3, 3);
        p.restore();
    }

    void groundSymbol(int x, int y)
    {
        p.drawLine(x, y, x, y + 10);
        p.drawLine(x - 12, y + 10, x + 12, y + 10);
        p.drawLine(x - 7, y + 15, x + 7, y + 15);
        p.drawLine(x - 2, y + 20, x + 2, y + 20);
    }

    QImage image;
    // Declared after the image it paints on, so it is destroyed first.
    QPainter p;
    int ground;
};

// Labels as the dialog's result rows name the elements: L and C for a mixed pair, 1 for the
// element nearer the matched side and 2 for the other when both are of one kind.
QImage draw(const QString &name)
{
    // For "sLpC" this reads a series L on the matched side and C on the load side. The third
    // letter is not read, because the second element is taken to be of the other arrangement.
    const bool seriesFirst = name[0] == 's';
    const char matchedSide = name[1].toLatin1();
    const char loadSide = name[3].toLatin1();
    QString first(matchedSide), second(loadSide);
    if (matchedSide == loadSide) {
        first += "1";
        second += "2";
    }
    Circuit c(seriesFirst ? 196 : 209);
    c.rails(plane);
    c.referencePlaneAndArrow();
    if (seriesFirst) {
        c.series(matchedSide, plane + 22, first);
        // The series element covers 94 to 154 and the shunt stands at 194, well before the load at
        // 290.
        c.shunt(loadSide, plane + 22 + elementLength + 40, second);
    } else {
        c.shunt(matchedSide, plane + 36, first);
        c.series(loadSide, plane + 36 + 48, second);
    }
    c.load();
    return c.finish();
}

}

int main(int argc, char *argv[])
{
    // Fonts need the application object. It also takes Qt's own options out of argc, so the count
    // is checked only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-circuits FOLDER\n");
        return 2;
    }
    const QDir folder(argv[1]);
    for (const char *name : {"sLpC", "sCpL", "sLpL", "sCpC", "pCsL", "pLsC", "pLsL", "pCsC"}) {
        const QString path = folder.filePath(QString("%1_small.png").arg(name));
        // QImage::save() does not create folders, so the folder must exist. The first failure
        // stops the run and leaves the pictures already written.
        if (!draw(name).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
