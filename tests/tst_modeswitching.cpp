/*
 * Checks the three real modes in a running window: which toolbars and docks each shows, that each
 * keeps its own layout, and which packets reach the instrument on a switch or a connection.
 * ModeTesting supplies the window, the instrument and the open, click and receive helpers, and
 * cleanup() closes them after each run. Passing std::nullopt to open() gives a window without a
 * device, while instrument options give a connected one. The table-driven tests get their rows
 * from the function of the same name ending in _data.
 */
#include "Generator/signalgeneratorwidget.h"
#include "SpectrumAnalyzer/spectrumanalyzer.h"
#include "VNA/vna.h"
#include "modetesting.h"
#include "testmain.h"

#include <QDockWidget>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>

namespace VI = VirtualInstrument;
using Type = Protocol::PacketType;

// Lets QVariant carry the enum, which QTest::addColumn and QFETCH need for the "sent" column.
Q_DECLARE_METATYPE(Protocol::PacketType)

namespace {

// These texts serve as button labels and mode names, and they are also part of object names and
// settings keys, as in "AcquisitionSpectrum Analyzer". A changed name must be changed in those
// literals too.
const QString networkAnalyzer = "Vector Network Analyzer";
const QString generator = "Signal Generator";
const QString spectrumAnalyzer = "Spectrum Analyzer";

}

// QObject has to stay the first base, as moc requires. ModeTesting is inherited privately and is
// only a source of helpers and state.
class TestModeSwitching : public QObject, ModeTesting
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void threeModesInTheirOrder();
    void eachModeShowsOnlyItsOwnToolbarsAndDocks_data();
    void eachModeShowsOnlyItsOwnToolbarsAndDocks();
    void eachModeKeepsItsOwnLayout();
    void switchingSendsTheEnteringModesSettingsOnce_data();
    void switchingSendsTheEnteringModesSettingsOnce();
    void connectingSendsTheActiveModesSettings_data();
    void connectingSendsTheActiveModesSettings();

private:
    QStringList visibleTitles() const;
};

void TestModeSwitching::initTestCase()
{
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
}

void TestModeSwitching::init()
{
    QSettings().clear();
}

void TestModeSwitching::cleanup()
{
    // A failed QVERIFY or QCOMPARE returns from the test at once, so closing belongs here, where
    // Qt Test calls it after a failure as well.
    close();
}

// Lists what is on screen as sorted "toolbar X" and "dock X" entries. Titles repeat between modes,
// so a Sweep toolbar left over from another mode shows up as a second "toolbar Sweep" and makes
// the comparison fail.
QStringList TestModeSwitching::visibleTitles() const
{
    QStringList titles;
    for (auto toolbar : window->findChildren<QToolBar *>()) {
        if (toolbar->isVisible()) {
            titles << "toolbar " + toolbar->windowTitle();
        }
    }
    for (auto dock : window->findChildren<QDockWidget *>()) {
        if (dock->isVisible()) {
            titles << "dock " + dock->windowTitle();
        }
    }
    // findChildren follows the object tree, whose order is of no interest here.
    titles.sort();
    return titles;
}

void TestModeSwitching::threeModesInTheirOrder()
{
    QVERIFY(open(std::nullopt));
    auto corner = window->menuBar()->cornerWidget(Qt::TopRightCorner);
    QStringList texts;
    for (auto button : corner->findChildren<QPushButton *>()) {
        texts << button->text();
        QVERIFY(button->isCheckable());
    }
    QCOMPARE(texts, QStringList({networkAnalyzer, generator, spectrumAnalyzer}));
    QCOMPARE(window->getCentral()->count(), 3);
    // The network analyzer is active from the start; the casts check the concrete class behind the
    // Mode pointer, not just its name.
    QVERIFY(dynamic_cast<VNA *>(Mode::getActiveMode()));
    QVERIFY(modeButton(networkAnalyzer)->isChecked());

    QTest::mouseClick(modeButton(generator), Qt::LeftButton);
    QCOMPARE(Mode::getActiveMode()->getName(), generator);
    QVERIFY(qobject_cast<SignalgeneratorWidget *>(window->getCentral()->currentWidget()));
    // Clicking one button must release the previous one, so the old button is checked along with
    // the new.
    QVERIFY(!modeButton(networkAnalyzer)->isChecked());

    QTest::mouseClick(modeButton(spectrumAnalyzer), Qt::LeftButton);
    QVERIFY(dynamic_cast<SpectrumAnalyzer *>(Mode::getActiveMode()));
    QVERIFY(modeButton(spectrumAnalyzer)->isChecked());
    QVERIFY(!modeButton(generator)->isChecked());
}

void TestModeSwitching::eachModeShowsOnlyItsOwnToolbarsAndDocks_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("visible");

    // These two belong to the window itself and stay visible in all three modes. The generator
    // adds nothing of its own, so its row is this list alone: 2 entries against 8 for the network
    // analyzer and 6 for the spectrum analyzer.
    const QStringList window{"dock Device Log", "toolbar Reference"};
    QTest::newRow("network analyzer")
        << networkAnalyzer
        << (window + QStringList{"toolbar Sweep", "toolbar Acquisition", "toolbar Calibration",
                                 "dock Status", "dock Traces", "dock Marker"});
    QTest::newRow("generator") << generator << window;
    QTest::newRow("spectrum analyzer")
        << spectrumAnalyzer
        << (window +
            QStringList{"toolbar Sweep", "toolbar Acquisition", "dock Traces", "dock Marker"});
}

void TestModeSwitching::eachModeShowsOnlyItsOwnToolbarsAndDocks()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, visible);

    QVERIFY(open(std::nullopt));
    // Through every other mode first, so that each had its turn.
    for (const auto &name : {spectrumAnalyzer, generator, networkAnalyzer, mode}) {
        // The last click lands on the mode under test. In the network analyzer's row it repeats
        // the click before it, which must change nothing.
        QTest::mouseClick(modeButton(name), Qt::LeftButton);
    }
    // The rows are written in reading order, while visibleTitles() returns a sorted list.
    visible.sort();
    QCOMPARE(visibleTitles(), visible);
}

void TestModeSwitching::eachModeKeepsItsOwnLayout()
{
    QVERIFY(open(std::nullopt, spectrumAnalyzer));
    // Two modes have a toolbar titled "Acquisition"; the object name, title plus mode name, picks
    // the right one.
    auto saAcquisition = window->findChild<QToolBar *>("AcquisitionSpectrum Analyzer");
    QVERIFY(saAcquisition);
    saAcquisition->toggleViewAction()->trigger();
    QVERIFY(!saAcquisition->isVisible());

    QTest::mouseClick(modeButton(networkAnalyzer), Qt::LeftButton);
    // The toolbar of the same title in the other mode must not take over the hidden state.
    QVERIFY(window->findChild<QToolBar *>("AcquisitionVector Network Analyzer")->isVisible());
    // The way back leads through both other modes, so the layout has to outlast more than one
    // switch.
    QTest::mouseClick(modeButton(generator), Qt::LeftButton);
    QTest::mouseClick(modeButton(spectrumAnalyzer), Qt::LeftButton);
    QVERIFY(!saAcquisition->isVisible());
    QVERIFY(window->findChild<QToolBar *>("SweepSpectrum Analyzer")->isVisible());
    // The flag says hidden, hence true for the toolbar that was switched off.
    QCOMPARE(QSettings().value("toolbar_Spectrum Analyzer_Acquisition").toBool(), true);
}

void TestModeSwitching::switchingSendsTheEnteringModesSettingsOnce_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<Type>("sent");

    // All six ordered pairs of the three modes. The expected packet depends only on the mode being
    // entered, so both rows that end in the generator expect the same type.
    QTest::newRow("network analyzer to generator")
        << networkAnalyzer << generator << Type::Generator;
    QTest::newRow("network analyzer to spectrum analyzer")
        << networkAnalyzer << spectrumAnalyzer << Type::SpectrumAnalyzerSettings;
    QTest::newRow("generator to spectrum analyzer")
        << generator << spectrumAnalyzer << Type::SpectrumAnalyzerSettings;
    QTest::newRow("generator to network analyzer")
        << generator << networkAnalyzer << Type::SweepSettings;
    QTest::newRow("spectrum analyzer to generator")
        << spectrumAnalyzer << generator << Type::Generator;
    QTest::newRow("spectrum analyzer to network analyzer")
        << spectrumAnalyzer << networkAnalyzer << Type::SweepSettings;
}

void TestModeSwitching::switchingSendsTheEnteringModesSettingsOnce()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(Type, sent);

    QVERIFY(open(VI::InstrumentOptions{}, from));
    QTest::mouseClick(modeButton(to), Qt::LeftButton);
    // Exactly one packet: a second copy, or anything sent on behalf of the mode being left, fails
    // the test.
    QVERIFY(receivedExactly({int(sent)}));
    // Clicking the active mode's button again sends nothing.
    instrument->clearReceived();
    QTest::mouseClick(modeButton(to), Qt::LeftButton);
    // Sends arrive later than the click; without this wait the list could be empty simply because
    // it was read too early.
    waitForSends();
    QVERIFY(instrument->received().empty());
}

void TestModeSwitching::connectingSendsTheActiveModesSettings_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Type>("sent");

    QTest::newRow("network analyzer") << networkAnalyzer << Type::SweepSettings;
    QTest::newRow("generator") << generator << Type::Generator;
    QTest::newRow("spectrum analyzer") << spectrumAnalyzer << Type::SpectrumAnalyzerSettings;
}

void TestModeSwitching::connectingSendsTheActiveModesSettings()
{
    QFETCH(QString, mode);
    QFETCH(Type, sent);

    // Must be stored before the window opens. It keeps the window from connecting by itself, so
    // the connection can be made later with the wanted mode already active.
    QSettings().setValue("Startup.ConnectToFirstDevice", false);
    instrument = VI::attach(VI::InstrumentOptions{});
    // std::nullopt, because the instrument has been attached by hand just above.
    QVERIFY(open(std::nullopt, mode));
    QVERIFY(!window->getDevice());
    window->ConnectToDevice();
    QVERIFY(window->getDevice());
    // A connection sends three packets, and only the one with the mode's settings differs between
    // the rows.
    QVERIFY(receivedExactly({int(Type::RequestDeviceLimits), int(sent), int(Type::Reference)}));
}

VNA_TEST_MAIN(TestModeSwitching)
#include "tst_modeswitching.moc"
