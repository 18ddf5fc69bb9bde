/*
 * Checks how Preferences moves its nine values between its fields and QSettings: defaults for
 * missing keys, the set of keys written, a full round trip, and what becomes of stored values with
 * the wrong type. Each test starts from a store emptied by init() and either writes keys directly
 * or goes through store(), then reads back with load(). Fields are often set to a wrong value
 * before load(), so that a passing check proves load() assigned them.
 */
#include "preferences.h"
#include "testmain.h"

#include <QRect>
#include <QSettings>

class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void emptyStoreGivesDefaults();
    void storeWritesAllNineKeys();
    void storeAndLoadRoundTrip();
    void unreadableNumberBecomesZero();
    void unconvertibleValueFallsBackToDefault();
    void storedTextConvertsToBool_data();
    void storedTextConvertsToBool();
    void setDefaultResetsWithoutWriting();
};

void TestPreferences::initTestCase()
{
    // Both names are needed before the first QSettings() is built, as they decide which store it
    // opens.
    QCoreApplication::setOrganizationName("VNA");
    QCoreApplication::setApplicationName("Application");
}

void TestPreferences::init()
{
    QSettings().clear();
}

// Compares all nine fields with the built-in defaults. QCOMPARE returns only from this helper on a
// mismatch: the test is marked as failed, but the caller carries on with its next statement.
static void compareWithDefaults(const Preferences &p)
{
    QCOMPARE(p.Startup.ConnectToFirstDevice, true);
    QCOMPARE(p.Startup.RememberSweepSettings, false);
    QCOMPARE(p.Startup.DefaultSweep.start, 1000000.0);
    QCOMPARE(p.Startup.DefaultSweep.stop, 6000000000.0);
    QCOMPARE(p.Startup.DefaultSweep.points, 501);
    QCOMPARE(p.Startup.DefaultSweep.bandwidth, 1000.0);
    QCOMPARE(p.Startup.DefaultSweep.excitation, -10.0);
    QCOMPARE(p.Acquisition.alwaysExciteBothPorts, true);
    QCOMPARE(p.Acquisition.suppressPeaks, true);
}

void TestPreferences::emptyStoreGivesDefaults()
{
    Preferences p;
    // A value that is neither the default nor stored: load() must replace 7 with 501 and not leave
    // fields alone when their key is missing.
    p.Startup.DefaultSweep.points = 7;
    p.load();
    compareWithDefaults(p);
}

void TestPreferences::storeWritesAllNineKeys()
{
    Preferences p;
    // With an empty store this fills the fields with the defaults, which store() then writes out.
    p.load();
    p.store();
    QSettings settings;
    const QStringList expected = {
        "Startup.ConnectToFirstDevice",    "Startup.RememberSweepSettings",
        "Startup.DefaultSweep.start",      "Startup.DefaultSweep.stop",
        "Startup.DefaultSweep.points",     "Startup.DefaultSweep.bandwidth",
        "Startup.DefaultSweep.excitation", "Acquisition.alwaysExciteBothPorts",
        "Acquisition.suppressPeaks"};
    auto keys = settings.allKeys();
    // Both lists are sorted because only the set of keys counts. The dots are plain characters to
    // QSettings, which groups by slash, so the names come back whole.
    keys.sort();
    auto sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(keys, sortedExpected);
    QCOMPARE(settings.value("Startup.DefaultSweep.stop").toDouble(), 6000000000.0);
    QCOMPARE(settings.value("Startup.DefaultSweep.points").toInt(), 501);
}

void TestPreferences::storeAndLoadRoundTrip()
{
    {
        Preferences p;
        p.load();
        // Each of the nine values differs from its default, so a key that was not written or not
        // read shows up as the default in the checks below.
        p.Startup.ConnectToFirstDevice = false;
        p.Startup.RememberSweepSettings = true;
        p.Startup.DefaultSweep.start = 2.5e6;
        p.Startup.DefaultSweep.stop = 4.4e9;
        p.Startup.DefaultSweep.points = 1001;
        p.Startup.DefaultSweep.bandwidth = 50;
        p.Startup.DefaultSweep.excitation = -22.25;
        p.Acquisition.alwaysExciteBothPorts = false;
        p.Acquisition.suppressPeaks = false;
        p.store();
    }
    // A fresh object, which can know the changed values only through the store.
    Preferences p;
    p.load();
    QCOMPARE(p.Startup.ConnectToFirstDevice, false);
    QCOMPARE(p.Startup.RememberSweepSettings, true);
    QCOMPARE(p.Startup.DefaultSweep.start, 2.5e6);
    QCOMPARE(p.Startup.DefaultSweep.stop, 4.4e9);
    QCOMPARE(p.Startup.DefaultSweep.points, 1001);
    QCOMPARE(p.Startup.DefaultSweep.bandwidth, 50.0);
    QCOMPARE(p.Startup.DefaultSweep.excitation, -22.25);
    QCOMPARE(p.Acquisition.alwaysExciteBothPorts, false);
    QCOMPARE(p.Acquisition.suppressPeaks, false);
}

void TestPreferences::unreadableNumberBecomesZero()
{
    {
        QSettings settings;
        // Text can in principle be converted to a number, so the default is not used; the
        // conversion then fails and gives 0, not 501. The neighbouring keys must load normally.
        settings.setValue("Startup.DefaultSweep.points", "many");
        settings.setValue("Startup.DefaultSweep.stop", 3e9);
        settings.setValue("Acquisition.suppressPeaks", false);
    }
    Preferences p;
    p.load();
    QCOMPARE(p.Startup.DefaultSweep.points, 0);
    QCOMPARE(p.Startup.DefaultSweep.stop, 3e9);
    QCOMPARE(p.Acquisition.suppressPeaks, false);
    QCOMPARE(p.Startup.DefaultSweep.start, 1000000.0);
    QCOMPARE(p.Startup.ConnectToFirstDevice, true);
}

void TestPreferences::unconvertibleValueFallsBackToDefault()
{
    {
        QSettings settings;
        // A rectangle has no conversion to a number at all, unlike the text "many" in the test
        // above, and in that case load() takes the default of 501.
        settings.setValue("Startup.DefaultSweep.points", QRect(1, 2, 3, 4));
        settings.setValue("Startup.DefaultSweep.bandwidth", 300.0);
    }
    Preferences p;
    // Rules out that 501 was merely left in place.
    p.Startup.DefaultSweep.points = 9;
    p.load();
    QCOMPARE(p.Startup.DefaultSweep.points, 501);
    QCOMPARE(p.Startup.DefaultSweep.bandwidth, 300.0);
}

// Settings kept as text hand booleans back as strings. QVariant's rule applies: "false" and "0"
// are false, while "true" and "1" are true.
void TestPreferences::storedTextConvertsToBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("empty") << "" << false;
}

void TestPreferences::storedTextConvertsToBool()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QSettings().setValue("Startup.RememberSweepSettings", text);
    Preferences p;
    // Starts from the opposite of the expected value, so the test cannot pass if load() skips the
    // field.
    p.Startup.RememberSweepSettings = !expected;
    p.load();
    QCOMPARE(p.Startup.RememberSweepSettings, expected);
}

void TestPreferences::setDefaultResetsWithoutWriting()
{
    Preferences p;
    p.load();
    // Two fields are moved off their defaults, one number and one flag, to give setDefault()
    // something to undo.
    p.Startup.DefaultSweep.points = 3;
    p.Acquisition.suppressPeaks = false;
    p.setDefault();
    compareWithDefaults(p);
    // The store was empty at the start, so this shows that neither load() nor setDefault() writes
    // to it.
    QVERIFY(QSettings().allKeys().isEmpty());
}

VNA_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
