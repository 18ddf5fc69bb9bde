/*
 * Checks, for a 1280 x 800 window, which screen sizes call for starting maximised.
 */
#include "startsize.h"
#include "testmain.h"

class TestStartSize : public QObject
{
    Q_OBJECT
private slots:
    void maximisesWhenTheFrameWouldNotFit_data();
    void maximisesWhenTheFrameWouldNotFit();
};

void TestStartSize::maximisesWhenTheFrameWouldNotFit_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<bool>("maximise");

    QTest::newRow("1024 x 600") << QSize(1024, 600) << true;
    QTest::newRow("1366 x 768") << QSize(1366, 768) << true;
    // The window alone fits, its title bar pushes the status bar off the screen.
    QTest::newRow("1280 x 800") << QSize(1280, 800) << true;
    // Height is ample here, but a width of exactly 1280 leaves nothing for the frame.
    QTest::newRow("1280 x 1024") << QSize(1280, 1024) << true;
    // 20 pixels of spare width and 10 of spare height are still too little.
    QTest::newRow("1300 x 810") << QSize(1300, 810) << true;
    // Spare room of 160 by 100 pixels is enough.
    QTest::newRow("1440 x 900") << QSize(1440, 900) << false;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << false;
}

void TestStartSize::maximisesWhenTheFrameWouldNotFit()
{
    QFETCH(QSize, available);
    QFETCH(bool, maximise);
    QCOMPARE(StartSize::needsMaximising(QSize(1280, 800), available), maximise);
}

VNA_TEST_MAIN(TestStartSize)
#include "tst_startsize.moc"
