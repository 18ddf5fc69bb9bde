/*
 * Tests the trace panel through its real controls: buttons, table cells, keys, and the dialogs
 * that import, export and edit open. Most tests create a Fixture, which shows a panel over a model
 * of its own, act on it by clicks, and then read the result from the model. The dialogs stay open
 * after the click that made them, so tests find them among the application's top level widgets,
 * and cleanup() deletes those left over. The import tests compare the traces both with a second
 * reading of the same file and with fixed values.
 */
#include "Traces/traceeditdialog.h"
#include "Traces/traceexportdialog.h"
#include "Traces/traceimportdialog.h"
#include "Traces/tracemodel.h"
#include "Traces/tracewidget.h"
#include "filedialoganswer.h"
#include "messageboxwatcher.h"
#include "testmain.h"
#include "touchstone.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

using Parameter = Trace::LiveParameter;

namespace {

QString dataFile(const QString &name)
{
    // TEST_DATA_DIR has to be a string literal, as the compiler joins it with the slash.
    return QString(TEST_DATA_DIR "/") + name;
}

template <class D> QList<D *> openDialogs()
{
    QList<D *> dialogs;
    // The list also holds hidden windows, so an empty result means that no such dialog exists, not
    // merely that none is visible.
    for (auto w : QApplication::topLevelWidgets()) {
        if (auto d = qobject_cast<D *>(w)) {
            dialogs << d;
        }
    }
    return dialogs;
}

// A trace panel over its own trace model, shown.
struct Fixture
{
    // SA selects the spectrum analyzer variant of the panel. The model is declared before the
    // panel, so it is ready when the panel takes it and is destroyed after it.
    explicit Fixture(bool SA = false) : panel(model, nullptr, SA)
    {
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
    }

    // The view and the buttons are looked up by object name; renaming one in the form makes these
    // return null.
    QTableView *view() { return panel.findChild<QTableView *>("view"); }
    QPushButton *button(const char *name) { return panel.findChild<QPushButton *>(name); }
    void click(int row, int column)
    {
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the view around it.
        const auto place = view()->visualRect(model.index(row, column)).center();
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, place);
    }
    void doubleClick(int row, int column)
    {
        const auto place = view()->visualRect(model.index(row, column)).center();
        // A plain click comes first, as with a real mouse: the item view accepts a double click
        // only on the cell that was pressed before.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, place);
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, place);
    }
    // Selects a row without a mouse click, so no icon column can be toggled by it.
    void makeCurrent(int row) { view()->setCurrentIndex(model.index(row, 2)); }
    void add(int times)
    {
        for (int i = 0; i < times; ++i) {
            button("add")->click();
        }
    }
    QStringList names()
    {
        QStringList list;
        for (auto t : model.getTraces()) {
            list << t->name();
        }
        return list;
    }
    // Imports a file through the panel's file dialog, then takes every offered trace.
    TraceImportDialog *importFile(const QString &path)
    {
        // Has to exist before the click, which opens the file dialog. What comes back is the
        // import dialog, still open, or null if none appeared; the model gets its traces only when
        // the caller presses OK.
        FileDialogAnswer answerer(path);
        button("bImport")->click();
        const auto dialogs = openDialogs<TraceImportDialog>();
        return dialogs.isEmpty() ? nullptr : dialogs.first();
    }

    TraceModel model;
    TraceWidget panel;
};

int hue(Trace *t)
{
    // Gives 0 to 359 on the HSL colour circle.
    return t->color().hslHue();
}

// The share of a 16 pixel rendering that the icon covers.
double coverage(const QIcon &icon)
{
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison adds 1 for each pixel that is more than half opaque.
            covered += qAlpha(image.pixel(x, y)) > 128;
        }
    }
    // Divides by the size really delivered, which may differ from 16 by 16. An icon without a
    // picture gives 0 / 0, a NaN, which fails both limits in iconsAreDrawn().
    return double(covered) / (image.width() * image.height());
}

QStringList chosenInExport(TraceExportDialog *dialog)
{
    QStringList chosen;
    // Takes only the boxes inside the trace group, so other choices in the dialog do not get into
    // the list.
    for (auto box : dialog->findChild<QGroupBox *>("gbTraces")->findChildren<QComboBox *>()) {
        chosen << box->currentText();
    }
    return chosen;
}

}

// QtTest runs these slots in the order of declaration. A slot ending in _data supplies the rows
// for the test of the same name, and cleanup() runs after every test and every row.
class TestTraceWidget : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void form();
    void iconsAreDrawn();
    void addNumbersAndColoursNewTraces();
    void eighthTraceWrapsTheHue();
    void spectrumAnalyzerTracesShowPort1();
    void clickOnTheIconsTogglesVisibilityAndPause();
    void deleteRemovesTheCurrentTrace();
    void keysClearTheSelectionAndDelete();
    void nothingHappensWithoutACurrentRow();
    void editOpensTheEditDialog();
    void doubleClickOnTheNameEdits();
    void importsRealFiles_data();
    void importsRealFiles();
    void importPrefixStopsAtTheFirstDot();
    void importedValuesMatchTheFile_data();
    void importedValuesMatchTheFile();
    void unreadableFileCreatesNothing_data();
    void unreadableFileCreatesNothing();
    void cancelledImportDoesNothing();
    void exportPresetsTheFirstFourTraces();
    void exportWithOneTracePresetsOnlyS11();
};

void TestTraceWidget::cleanup()
{
    // Works on a list returned by value, so deleting a dialog does not disturb the loop. The
    // test's local Fixture is already gone here, so a dialog left open outlives its panel and
    // model.
    for (auto w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(w)) {
            delete w;
        }
    }
}

void TestTraceWidget::form()
{
    Fixture f;
    QCOMPARE(f.button("add")->toolTip(), QString("Add"));
    QCOMPARE(f.button("remove")->toolTip(), QString("Delete"));
    QCOMPARE(f.button("bImport")->toolTip(), QString("Import"));
    QCOMPARE(f.button("bExport")->toolTip(), QString("Export"));
    QCOMPARE(f.button("edit")->toolTip(), QString("Edit"));
    for (const char *name : {"add", "remove", "bImport", "bExport", "edit"}) {
        QVERIFY2(!f.button(name)->icon().isNull(), name);
        // The buttons show icons only, so the tooltip is the one place where their purpose is
        // written.
        QVERIFY2(f.button(name)->text().isEmpty(), name);
    }
    QCOMPARE(f.view()->model(), &f.model);
    QVERIFY(!f.view()->hasAutoScroll());
    QVERIFY(f.view()->horizontalHeader()->isHidden());
    QVERIFY(f.view()->verticalHeader()->isHidden());
    QCOMPARE(f.view()->verticalHeader()->defaultSectionSize(), 21);
    QCOMPARE(f.view()->selectionBehavior(), QAbstractItemView::SelectRows);
}

void TestTraceWidget::iconsAreDrawn()
{
    for (const char *name : {":/icons/import.svg", ":/icons/export.svg"}) {
        const double share = coverage(QIcon(name));
        // Of 256 pixels about 39 to 204 must be covered, which rules out both an empty picture and
        // a filled square.
        QVERIFY2(share > 0.15 && share < 0.8, qPrintable(QString("%1: %2").arg(name).arg(share)));
    }
}

void TestTraceWidget::addNumbersAndColoursNewTraces()
{
    Fixture f;
    f.add(3);
    QCOMPARE(f.names(), (QStringList{"Trace #1", "Trace #2", "Trace #3"}));
    // The hue is 50 times the number of the trace, so the third one gets 150.
    QCOMPARE(hue(f.model.trace(0)), 50);
    QCOMPARE(hue(f.model.trace(1)), 100);
    QCOMPARE(hue(f.model.trace(2)), 150);
    QCOMPARE(f.model.trace(0)->color(), QColor::fromHsl(50, 250, 128));
    QCOMPARE(f.model.trace(0)->liveParameter(), Parameter::S11);
    QCOMPARE(f.model.trace(0)->liveDataType(), Trace::LivedataType::Overwrite);
    QVERIFY(f.model.trace(0)->isLive());
    f.makeCurrent(1);
    f.button("remove")->click();
    f.add(1);
    // The number comes from a running count and not from the rows: with two traces left, the next
    // is #4 with hue 4 * 50 = 200, and no name is given twice.
    QCOMPARE(f.names(), (QStringList{"Trace #1", "Trace #3", "Trace #4"}));
    QCOMPARE(hue(f.model.trace(2)), 200);
}

void TestTraceWidget::eighthTraceWrapsTheHue()
{
    Fixture f;
    f.add(8);
    // 8 * 50 = 400, which is past the full circle and becomes 400 - 360 = 40.
    QCOMPARE(hue(f.model.trace(7)), 40);
}

void TestTraceWidget::spectrumAnalyzerTracesShowPort1()
{
    Fixture f(true);
    f.add(1);
    QCOMPARE(f.model.trace(0)->liveParameter(), Parameter::Port1);
    // The braces set the remaining fields to zero. The two ports get different values, so the
    // sample shows which of them the trace took.
    Protocol::SpectrumAnalyzerResult result{};
    result.frequency = 1000000;
    result.port1 = 0.25;
    result.port2 = 0.5;
    f.model.addSAData(result);
    QCOMPARE(f.model.trace(0)->size(), 1u);
    QCOMPARE(f.model.trace(0)->sample(0).S.real(), 0.25);
}

void TestTraceWidget::clickOnTheIconsTogglesVisibilityAndPause()
{
    Fixture f;
    f.add(2);
    // Column 0 switches visibility, column 1 pause, and column 2 holds the name. The other row is
    // checked too, so a click must act on its own row alone.
    f.click(1, 0);
    QVERIFY(!f.model.trace(1)->isVisible());
    QVERIFY(f.model.trace(0)->isVisible());
    f.click(1, 0);
    QVERIFY(f.model.trace(1)->isVisible());
    f.click(0, 1);
    QVERIFY(f.model.trace(0)->isPaused());
    f.click(0, 1);
    QVERIFY(!f.model.trace(0)->isPaused());
    f.click(0, 2);
    QVERIFY(f.model.trace(0)->isVisible());
    QVERIFY(!f.model.trace(0)->isPaused());
    // A single click on the name must not start editing; that takes a double click.
    QVERIFY(openDialogs<TraceEditDialog>().isEmpty());
}

void TestTraceWidget::deleteRemovesTheCurrentTrace()
{
    Fixture f;
    f.add(3);
    f.click(2, 2);
    f.button("remove")->click();
    QCOMPARE(f.names(), (QStringList{"Trace #1", "Trace #2"}));
}

void TestTraceWidget::keysClearTheSelectionAndDelete()
{
    Fixture f;
    f.add(3);
    f.click(0, 2);
    QVERIFY(f.view()->selectionModel()->hasSelection());
    // Keys go to the view itself, not to the viewport that receives the clicks.
    QTest::keyClick(f.view(), Qt::Key_Escape);
    QVERIFY(!f.view()->selectionModel()->hasSelection());
    f.click(1, 2);
    QTest::keyClick(f.view(), Qt::Key_Delete);
    // The row clicked last is the one deleted, so #2 goes and its neighbours stay.
    QCOMPARE(f.names(), (QStringList{"Trace #1", "Trace #3"}));
}

void TestTraceWidget::nothingHappensWithoutACurrentRow()
{
    Fixture f;
    f.add(2);
    // Adding traces does not make a row current. The test relies on this, since remove, the Delete
    // key and edit all act on the current row.
    QVERIFY(!f.view()->currentIndex().isValid());
    f.button("remove")->click();
    QTest::keyClick(f.view(), Qt::Key_Delete);
    f.button("edit")->click();
    QCOMPARE(f.model.rowCount(), 2);
    QVERIFY(openDialogs<TraceEditDialog>().isEmpty());
}

void TestTraceWidget::editOpensTheEditDialog()
{
    Fixture f;
    f.add(2);
    f.makeCurrent(1);
    f.button("edit")->click();
    const auto dialogs = openDialogs<TraceEditDialog>();
    // The click has returned while the dialog is still open, so the dialog does not block the
    // panel.
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(dialogs[0]->isVisible());
    // Without a parent the dialog is not deleted along with the panel, which is why cleanup() has
    // to do it.
    QVERIFY(!dialogs[0]->parent());
    QCOMPARE(dialogs[0]->findChild<QLineEdit *>("name")->text(), QString("Trace #2"));
    dialogs[0]->findChild<QLineEdit *>("name")->setText("DUT input");
    dialogs[0]->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(f.model.trace(1)->name(), QString("DUT input"));
    // Reads the name through the model as well, since this is the text that the table shows.
    QCOMPARE(f.model.index(1, 2).data().toString(), QString("DUT input"));
}

void TestTraceWidget::doubleClickOnTheNameEdits()
{
    Fixture f;
    f.add(2);
    f.doubleClick(0, 2);
    const auto dialogs = openDialogs<TraceEditDialog>();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs[0]->findChild<QLineEdit *>("name")->text(), QString("Trace #1"));
}

void TestTraceWidget::importsRealFiles_data()
{
    QTest::addColumn<QString>("file");
    // The expected names are the file name up to its first dot and the parameter, row by row: S12
    // comes before S21, also for two ports.
    QTest::addColumn<QStringList>("names");
    QTest::newRow("1 port, MHz, dB") << "antenna.s1p" << QStringList{"antenna_S11"};
    QTest::newRow("1 port, kHz, no format") << "short.s1p" << QStringList{"short_S11"};
    QTest::newRow("2 ports, MHz, dB")
        << "bandpass.s2p"
        << QStringList{"bandpass_S11", "bandpass_S12", "bandpass_S21", "bandpass_S22"};
    QTest::newRow("2 ports, GHz, MA, noise data")
        << "amplifier.s2p"
        << QStringList{"amplifier_S11", "amplifier_S12", "amplifier_S21", "amplifier_S22"};
    QStringList four;
    for (int row = 1; row <= 4; ++row) {
        for (int column = 1; column <= 4; ++column) {
            four << QString("hybrid_S%1%2").arg(row).arg(column);
        }
    }
    QTest::newRow("4 ports, Hz, lower case, CR LF") << "hybrid.s4p" << four;
    // The row above already holds its own copy of the list, so changing the names here affects
    // only the next row.
    four.replaceInStrings("hybrid_", "switch_");
    QTest::newRow("4 ports, kHz, tabs") << "switch.s4p" << four;
}

void TestTraceWidget::importsRealFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    Fixture f;
    auto dialog = f.importFile(dataFile(file));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    // Opening the dialog must not touch the model; the traces appear only after OK.
    QCOMPARE(f.model.rowCount(), 0);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(f.names(), names);
    // A second, direct reading of the file serves as the reference. It proves that the values pass
    // through the import unchanged; whether they were read correctly is left to
    // importedValuesMatchTheFile().
    const auto set = Touchstone::fromFile(dataFile(file).toStdString());
    const unsigned int n = set.ports();
    for (unsigned int i = 0; i < n * n; ++i) {
        auto t = f.model.trace(i);
        QVERIFY(t->isTouchstone());
        QCOMPARE(t->getTouchstoneFilename(), dataFile(file));
        QCOMPARE(t->getTouchstoneParameter(), i);
        // Index i stands for row i / n and column i % n, so the diagonal is every n + 1 entries:
        // with four ports 0, 5, 10 and 15 are reflections.
        QCOMPARE(t->isReflection(), i % (n + 1) == 0);
        // Imported traces are 30 degrees apart and start at 0. Index 13 gives 390, which wraps to
        // 30.
        QCOMPARE(t->color(), QColor::fromHsl(int(i * 30) % 360, 250, 128));
        QCOMPARE(t->size(), set.points());
        for (unsigned int s = 0; s < set.points(); ++s) {
            QCOMPARE(t->sample(s).frequency, set.point(s).frequency);
            QCOMPARE(t->sample(s).S, set.point(s).S[i]);
        }
    }
}

void TestTraceWidget::importPrefixStopsAtTheFirstDot()
{
    QTemporaryDir dir;
    // Dots are placed in the folder name and twice in the file name. Only a prefix taken from the
    // file name alone and cut at its first dot gives "meas"; cutting at the last one would give
    // "meas.1".
    QVERIFY(QDir().mkpath(dir.filePath("run.2")));
    const auto path = dir.filePath("run.2/meas.1.s2p");
    QVERIFY(QFile::copy(dataFile("bandpass.s2p"), path));
    Fixture f;
    auto dialog = f.importFile(path);
    QVERIFY(dialog);
    auto table = dialog->findChild<QTableView *>("tableView")->model();
    QCOMPARE(table->index(0, 3).data().toString(), QString("meas_S11"));
    // Row 2 is S21, so the table follows the same row by row order as the created traces.
    QCOMPARE(table->index(2, 0).data().toString(), QString("S21"));
}

void TestTraceWidget::importedValuesMatchTheFile_data()
{
    QTest::addColumn<QString>("file");
    // Trace and point both count from 0, so point 1 is the second line of data. Frequencies are
    // expected in Hz whatever unit the file uses: 150.5 MHz is 150.5e6.
    QTest::addColumn<int>("trace");
    QTest::addColumn<int>("point");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("dB");
    QTest::addColumn<double>("degrees");
    // The 2-port line holds S11, S21, S12, S22; the traces come in row order S11, S12, S21, S22.
    QTest::newRow("bandpass S11") << "bandpass.s2p" << 0 << 1 << 2.4e9 << -20.0 << 10.0;
    QTest::newRow("bandpass S12") << "bandpass.s2p" << 1 << 1 << 2.4e9 << -1.2 << -5.0;
    QTest::newRow("bandpass S22") << "bandpass.s2p" << 3 << 2 << 2.5e9 << -4.5 << 65.0;
    QTest::newRow("antenna, MHz") << "antenna.s1p" << 0 << 1 << 150.5e6 << -6.0205999 << 90.0;
    // The file gives the magnitude 0.998 directly, so the expected dB value is worked out here.
    QTest::newRow("short, kHz") << "short.s1p" << 0 << 2 << 3e9 << 20 * std::log10(0.998) << 150.0;
    // 0.69 - 0.1i at 2 GHz, row 1 column 2.
    QTest::newRow("hybrid S12, Hz") << "hybrid.s4p" << 1 << 1 << 2e9
                                    << 20 * std::log10(std::abs(std::complex<double>(0.69, -0.1)))
                                    << std::arg(std::complex<double>(0.69, -0.1)) * 180 / M_PI;
}

void TestTraceWidget::importedValuesMatchTheFile()
{
    QFETCH(QString, file);
    QFETCH(int, trace);
    QFETCH(int, point);
    QFETCH(double, frequency);
    QFETCH(double, dB);
    QFETCH(double, degrees);
    Fixture f;
    auto dialog = f.importFile(dataFile(file));
    QVERIFY(dialog);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    const auto sample = f.model.trace(trace)->sample(point);
    QCOMPARE(sample.frequency, frequency);
    // Uses an absolute limit on values converted back from the complex sample. std::arg() gives
    // -180 to 180 degrees, so the angles in the table have to stay in that range.
    QVERIFY(qAbs(20 * std::log10(std::abs(sample.S)) - dB) < 1e-9);
    QVERIFY(qAbs(std::arg(sample.S) * 180 / M_PI - degrees) < 1e-9);
}

void TestTraceWidget::unreadableFileCreatesNothing_data()
{
    // An empty name means that no file is written and the fixed path in the test is used. The text
    // is the exact message expected in the box.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    // Opens, but cannot be read (even by root).
    QTest::newRow("unreadable") << "" << QByteArray() << "Unable to open file";
    QTest::newRow("impedance") << "z75.s2p" << QByteArray("# GHz S MA R 75\n")
                               << "Invalid reference impedance, only 50Ohm is supported";
    // "fifty" is no number, so std::stoi throws, and the message box shows the bare text of that
    // exception as libstdc++ words it.
    QTest::newRow("stoi") << "bad.s1p" << QByteArray("# GHz S MA R fifty\n1 0 0\n") << "stoi";
    QTest::newRow("y parameters") << "y.s2p" << QByteArray("# MHz Y RI R 50\n")
                                  << "Y parameters not supported";
}

void TestTraceWidget::unreadableFileCreatesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QString path = "/proc/self/mem";
    if (!name.isEmpty()) {
        path = dir.filePath(name);
        // Lives only in this block, so the content is flushed and the file closed before the
        // import opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    Fixture f;
    // One trace exists beforehand, so the last check shows that a failed import neither adds nor
    // removes any.
    f.add(1);
    MessageBoxWatcher watcher;
    // The watcher only keeps records here; the file dialog is left to the answerer, which supplies
    // the path.
    watcher.setClosesDialogs(false);
    watcher.arm();
    FileDialogAnswer answerer(path);
    f.button("bImport")->click();
    QVector<MessageBoxWatcher::Record> boxes;
    for (const auto &record : watcher.records()) {
        // The watcher also records the file dialog, as cancelledImportDoesNothing() shows, so only
        // real message boxes are counted.
        if (record.className == "QMessageBox") {
            boxes << record;
        }
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QString("Import failed"));
    QCOMPARE(boxes[0].text, text);
    QVERIFY(openDialogs<TraceImportDialog>().isEmpty());
    QCOMPARE(f.names(), QStringList{"Trace #1"});
}

void TestTraceWidget::cancelledImportDoesNothing()
{
    Fixture f;
    MessageBoxWatcher watcher;
    watcher.arm();
    f.button("bImport")->click();
    // No answerer is set, so no path is supplied. The file dialog is the one record, which means
    // that no error message followed the cancel.
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.records()[0].title, QString("Open measurement file"));
    QVERIFY(openDialogs<TraceImportDialog>().isEmpty());
}

void TestTraceWidget::exportPresetsTheFirstFourTraces()
{
    Fixture f;
    // The fifth trace is S11 again. It has no free place among the four parameters and must not
    // push out T0, the first S11.
    const Parameter parameters[] = {Parameter::S11, Parameter::S12, Parameter::S21, Parameter::S22,
                                    Parameter::S11};
    for (int k = 0; k < 5; ++k) {
        auto t = new Trace(QString("T%1").arg(k), Qt::red, parameters[k]);
        t->fromLivedata(Trace::LivedataType::Overwrite, parameters[k]);
        // Gives the trace one point, at 1 GHz with the value 0.5, so it is not empty when the
        // export looks at it.
        t->addData({1e9, 0.5});
        f.model.addTrace(t);
    }
    f.button("bExport")->click();
    const auto dialogs = openDialogs<TraceExportDialog>();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(dialogs[0]->isVisible());
    QVERIFY(!dialogs[0]->isModal());
    // The choices are listed as S11, S12, S21, S22, the order in which the traces were added.
    QCOMPARE(chosenInExport(dialogs[0]), (QStringList{"T0", "T1", "T2", "T3"}));
}

void TestTraceWidget::exportWithOneTracePresetsOnlyS11()
{
    Fixture f;
    f.add(1);
    f.button("bExport")->click();
    const auto dialogs = openDialogs<TraceExportDialog>();
    QCOMPARE(dialogs.size(), 1);
    // The only trace is live S11, so the other three places have no match and stay at "None".
    QCOMPARE(chosenInExport(dialogs[0]), (QStringList{"Trace #1", "None", "None", "None"}));
}

// As the class with Q_OBJECT is defined in this source file, the moc output is included right
// after it.
VNA_TEST_MAIN(TestTraceWidget)
#include "tst_tracewidget.moc"
