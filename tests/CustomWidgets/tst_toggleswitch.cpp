/*
 * Exercises a two-state switch widget from three sides: the signals it sends, its reaction to
 * mouse buttons and the pixels it paints. The signal tests attach a QSignalSpy before they act and
 * then read the recorded arguments, while the painting tests grab the widget into an image and
 * look at single pixels. Colours are compared with a small tolerance, and a mismatch is turned
 * into readable text for the failure report. The test of the knob runs once per row of its data
 * function. Each test builds its own widget, so nothing carries over between them.
 */
#include "CustomWidgets/toggleswitch.h"
#include "testmain.h"

#include <QSignalSpy>

namespace {

// The pixel in the middle row, clear of the rounded corners and of the label.
QColor pixel(ToggleSwitch &toggle, int x)
{
    // Renders the widget anew on each call, so a resize made just before is already visible. The x
    // value is an image pixel and equals a widget pixel at a device pixel ratio of 1.
    return toggle.grab().toImage().pixelColor(x, toggle.height() / 2);
}

bool sameColor(const QColor &a, const QColor &b)
{
    // Two levels per channel absorb the rounding of blended colours: 100 against 102 matches, 100
    // against 103 does not. Alpha is left out of the comparison.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

QString describe(const QColor &actual, const QColor &expected)
{
    return QString("%1, expected %2").arg(actual.name(), expected.name());
}

}

class TestToggleSwitch : public QObject
{
    Q_OBJECT
private slots:
    void sizeHint();
    void setStateEmitsOnlyOnChange();
    void toggleAlwaysEmits();
    void leftClickFlips();
    void rightClickDoesNot();
    void disabledSwitchIgnoresTheMouse();
    void paintsTheKnob_data();
    void paintsTheKnob();
    void oddWidthHalvesTheKnobDown();
};

void TestToggleSwitch::sizeHint()
{
    ToggleSwitch toggle;
    QCOMPARE(toggle.sizeHint(), QSize(128, 24));
}

void TestToggleSwitch::setStateEmitsOnlyOnChange()
{
    ToggleSwitch toggle(nullptr, true);
    QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
    // The switch was built in the true state, so this call changes nothing.
    toggle.setState(true);
    QCOMPARE(toggled.count(), 0);
    toggle.setState(false);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), false);
    toggle.setState(false);
    QCOMPARE(toggled.count(), 1);
}

void TestToggleSwitch::toggleAlwaysEmits()
{
    ToggleSwitch toggle;
    QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
    // The first flip turns the switch on and the second turns it off again; ending where it began
    // must not swallow either signal.
    toggle.toggle();
    toggle.toggle();
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    QCOMPARE(toggled.at(1).at(0).toBool(), false);
}

void TestToggleSwitch::leftClickFlips()
{
    ToggleSwitch toggle;
    toggle.resize(128, 24);
    QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
    QSignalSpy clicked(&toggle, &QAbstractButton::clicked);
    // Anywhere on the switch, also on the half without the knob.
    QTest::mouseClick(&toggle, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));
    // The first click has moved the knob to the right half, so this one lands on the bare track.
    QTest::mouseClick(&toggle, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    QCOMPARE(toggled.at(1).at(0).toBool(), false);
    QCOMPARE(clicked.count(), 2);
}

void TestToggleSwitch::rightClickDoesNot()
{
    ToggleSwitch toggle;
    toggle.resize(128, 24);
    QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
    // Without a position the click goes to the widget's centre, so the button alone decides the
    // outcome.
    QTest::mouseClick(&toggle, Qt::RightButton);
    QTest::mouseClick(&toggle, Qt::MiddleButton);
    QCOMPARE(toggled.count(), 0);
}

void TestToggleSwitch::disabledSwitchIgnoresTheMouse()
{
    ToggleSwitch toggle;
    toggle.resize(128, 24);
    toggle.setEnabled(false);
    QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(toggled.count(), 0);
}

void TestToggleSwitch::paintsTheKnob_data()
{
    QTest::addColumn<bool>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("knobX");
    QTest::addColumn<int>("trackX");
    QTest::addColumn<QColor>("knob");
    // At width 128 the knob fills one half, from 64 when on and from 0 when off. The columns 70
    // and 10 lie inside those halves but outside the label's search range.
    QTest::newRow("on") << true << true << 70 << 10 << QColor(Qt::darkGreen);
    QTest::newRow("off") << false << true << 10 << 70 << QColor("#AA090E");
    QTest::newRow("on, disabled") << true << false << 70 << 10 << QColor(Qt::gray);
    QTest::newRow("off, disabled") << false << false << 10 << 70 << QColor(Qt::lightGray);
}

void TestToggleSwitch::paintsTheKnob()
{
    QFETCH(bool, state);
    QFETCH(bool, enabled);
    QFETCH(int, knobX);
    QFETCH(int, trackX);
    QFETCH(QColor, knob);
    ToggleSwitch toggle(nullptr, state);
    toggle.resize(128, 24);
    toggle.setEnabled(enabled);
    const QImage image = toggle.grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    // The track is expected as black laid over the background, so each channel shrinks by the
    // opacity: a level of 200 becomes 124 when enabled and 176 when disabled.
    const double opacity = enabled ? 0.38 : 0.12;
    const QColor track =
        QColor::fromRgbF(background.redF() * (1 - opacity), background.greenF() * (1 - opacity),
                         background.blueF() * (1 - opacity));
    const QColor knobPixel = image.pixelColor(knobX, 12);
    const QColor trackPixel = image.pixelColor(trackX, 12);
    QVERIFY2(sameColor(knobPixel, knob), qPrintable(describe(knobPixel, knob)));
    QVERIFY2(sameColor(trackPixel, track), qPrintable(describe(trackPixel, track)));

    // The label lies in the knob's middle, in black or gray.
    const QColor text = enabled ? QColor(Qt::black) : QColor(Qt::gray);
    // The middle of the knob's half: 64 + 32 when on, 32 when off.
    const int middle = state ? 96 : 32;
    bool labelFound = false;
    // Glyph shapes depend on the font, so one matching pixel in the box is enough.
    for (int x = middle - 12; x <= middle + 12 && !labelFound; ++x) {
        for (int y = 4; y < 20 && !labelFound; ++y) {
            labelFound = sameColor(image.pixelColor(x, y), text);
        }
    }
    QVERIFY(labelFound);
}

void TestToggleSwitch::oddWidthHalvesTheKnobDown()
{
    ToggleSwitch toggle(nullptr, true);
    // 129 / 2 is 64 in whole numbers, so the knob covers 64 to 127 and the spare pixel 128 stays
    // track.
    toggle.resize(129, 24);
    const QColor green(Qt::darkGreen);
    QVERIFY(!sameColor(pixel(toggle, 63), green));
    QVERIFY(sameColor(pixel(toggle, 64), green));
    QVERIFY(sameColor(pixel(toggle, 127), green));
    QVERIFY(!sameColor(pixel(toggle, 128), green));
}

VNA_TEST_MAIN(TestToggleSwitch)
#include "tst_toggleswitch.moc"
