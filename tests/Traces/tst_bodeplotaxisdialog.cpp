/*
 * Drives a BodeplotAxisDialog through its child controls, looked up by object name, and checks
 * what arrives in a TraceBodePlot and the QwtPlot inside it. For each test init builds a new model
 * and plot; the test opens a dialog on the plot, sets or reads controls, and ends the dialog by
 * Ok, Cancel or a plain close. Results are read from the Qwt scales or from a second dialog, which
 * fills its controls from the plot. The closing helpers wait until the dialog has deleted itself,
 * so that none is left when cleanup destroys the plot.
 */
#include "plottesting.h"
#include "testmain.h"

#include "CustomWidgets/siunitedit.h"
#include "Traces/bodeplotaxisdialog.h"
#include "Traces/tracebodeplot.h"

#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

using YAxisType = TraceBodePlot::YAxisType;

namespace {

// The controls of one dialog, found by their names.
struct Dialog
{
    // Not owned: the dialog deletes itself on closing, so this pointer must not be used after the
    // test class's close() or press().
    BodeplotAxisDialog *dialog;

    // A name is the axis followed by a suffix, so "Y1" and "max" look up "Y1max". A missing
    // control, or one of another type, aborts the whole run through qFatal, which lets callers use
    // the result without a null check.
    template <typename T> T *get(const QString &name)
    {
        auto widget = dialog->findChild<T *>(name);
        if (!widget) {
            qFatal("no control %s", qPrintable(name));
        }
        return widget;
    }
    QComboBox *type(const QString &axis) { return get<QComboBox>(axis + "type"); }
    QCheckBox *autorange(const QString &axis) { return get<QCheckBox>(axis + "auto"); }
    QRadioButton *linear(const QString &axis) { return get<QRadioButton>(axis + "linear"); }
    QRadioButton *log(const QString &axis) { return get<QRadioButton>(axis + "log"); }
    SIUnitEdit *field(const QString &axis, const QString &which)
    {
        return get<SIUnitEdit>(axis + which);
    }
    // Callers loop over all three fields, so the order max, min, divs carries no meaning for them.
    QList<SIUnitEdit *> limits(const QString &axis)
    {
        return {field(axis, "max"), field(axis, "min"), field(axis, "divs")};
    }
    // Clicks the real button, so that the dialog's own handling of Ok and Cancel runs rather than
    // a shortcut into it.
    void press(QDialogButtonBox::StandardButton button)
    {
        get<QDialogButtonBox>("buttonBox")->button(button)->click();
    }
};

}

class TestBodeplotAxisDialog : public QObject
{
    Q_OBJECT

private:
    // Declared before the plot, so that even implicit destruction takes the plot first.
    std::unique_ptr<TraceModel> model;
    std::unique_ptr<TraceBodePlot> plot;
    // Belongs to the plot's widget tree; init fetches it anew because cleanup destroys it along
    // with the plot.
    QwtPlot *qwt = nullptr;

    // Each dialog opened here has to be ended by close() or press(), since nothing else in the
    // tests frees it.
    Dialog open() { return Dialog{new BodeplotAxisDialog(plot.get())}; }

    // QPointer turns null when the dialog is destroyed. The deletion may wait for the event loop,
    // which QTRY_VERIFY keeps running until the pointer is null or its timeout passes.
    static void close(Dialog &d)
    {
        QPointer<BodeplotAxisDialog> guard(d.dialog);
        d.dialog->close();
        QTRY_VERIFY(guard.isNull());
    }

    // The dialog deletes itself when it closes.
    static void press(Dialog &d, QDialogButtonBox::StandardButton button)
    {
        // The guard has to be set up before the click, while the dialog is certain to exist.
        QPointer<BodeplotAxisDialog> guard(d.dialog);
        d.press(button);
        QTRY_VERIFY(guard.isNull());
    }

private slots:
    // Qt Test calls this before each test and each data row, so no axis settings carry over from
    // one to the next.
    void init()
    {
        model = std::make_unique<TraceModel>(nullptr);
        plot = std::make_unique<TraceBodePlot>(*model);
        qwt = plot->findChild<QwtPlot *>();
    }

    // The plot was built on a reference to the model, so it is destroyed first.
    void cleanup()
    {
        plot.reset();
        model.reset();
    }

    void formAsDesigned()
    {
        Dialog d = open();
        QCOMPARE(d.dialog->windowTitle(), QString("Axis Setup"));
        QVERIFY(d.dialog->isModal());
        // The entries stand in the order of the YAxisType values; the other tests rely on this
        // when they pass int(YAxisType::...) as a combo box index.
        QCOMPARE(d.type("Y1")->count(), 4);
        QCOMPARE(d.type("Y1")->itemText(0), QString("Disabled"));
        QCOMPARE(d.type("Y2")->itemText(3), QString("VSWR"));
        // Checking linear first gives a known state; checking log must then uncheck it, which
        // shows that the two buttons exclude each other.
        d.linear("Y1")->setChecked(true);
        d.log("Y1")->setChecked(true);
        QVERIFY(!d.linear("Y1")->isChecked());
        close(d);
    }

    // The divs value is a step, not a count: 20 down to -120 in steps of 10 makes 14 divisions,
    // and 0 to 6 GHz in steps of 600 MHz makes 10.
    void showsDefaultsOfNewPlot()
    {
        Dialog d = open();
        QCOMPARE(d.type("Y1")->currentIndex(), int(YAxisType::Magnitude));
        QVERIFY(d.linear("Y1")->isChecked());
        QVERIFY(!d.autorange("Y1")->isChecked());
        QCOMPARE(d.field("Y1", "max")->value(), 20.0);
        QCOMPARE(d.field("Y1", "min")->value(), -120.0);
        QCOMPARE(d.field("Y1", "divs")->value(), 10.0);
        // value() is a bare number, so the unit is read from the placeholder text, where the field
        // shows number and unit together.
        QVERIFY(d.field("Y1", "max")->placeholderText().endsWith("db"));
        QVERIFY(d.field("Y1", "max")->isEnabled());

        QCOMPARE(d.type("Y2")->currentIndex(), int(YAxisType::Phase));
        QCOMPARE(d.field("Y2", "max")->value(), 180.0);
        QCOMPARE(d.field("Y2", "min")->value(), -180.0);
        QCOMPARE(d.field("Y2", "divs")->value(), 30.0);
        QVERIFY(d.field("Y2", "divs")->placeholderText().endsWith("°"));

        QVERIFY(d.autorange("X")->isChecked());
        // Autorange locks the limits but doesn't blank them: the stored values and their unit stay
        // readable.
        for (auto field : d.limits("X")) {
            QVERIFY(!field->isEnabled());
            QVERIFY(field->placeholderText().endsWith("Hz"));
        }
        QCOMPARE(d.field("X", "max")->value(), 6e9);
        QCOMPARE(d.field("X", "min")->value(), 0.0);
        QCOMPARE(d.field("X", "divs")->value(), 6e8);
        close(d);
    }

    void disabledAxisDisablesItsColumnAtOnce()
    {
        // Axis 1 is the one the dialog calls Y2. The range and step are its defaults and both
        // flags are off, so the disabled type alone has to lock the column, already on opening and
        // without a change of the combo box.
        plot->setYAxis(1, YAxisType::Disabled, false, false, -180, 180, 30);
        Dialog d = open();
        QVERIFY(!d.linear("Y2")->isEnabled());
        QVERIFY(!d.log("Y2")->isEnabled());
        QVERIFY(!d.autorange("Y2")->isEnabled());
        for (auto field : d.limits("Y2")) {
            QVERIFY(!field->isEnabled());
            QVERIFY(!field->placeholderText().endsWith("°"));
            QVERIFY(!field->placeholderText().endsWith("db"));
        }
        close(d);
    }

    // A limit field is enabled only while its axis has a type other than Disabled and autorange is
    // off. The steps below change one of these conditions at a time.
    void typeAndAutoEnableControls()
    {
        Dialog d = open();
        d.type("Y1")->setCurrentIndex(int(YAxisType::Disabled));
        QVERIFY(!d.autorange("Y1")->isEnabled());
        QVERIFY(!d.field("Y1", "min")->isEnabled());
        d.type("Y1")->setCurrentIndex(int(YAxisType::VSWR));
        QVERIFY(d.autorange("Y1")->isEnabled());
        QVERIFY(d.log("Y1")->isEnabled());
        QVERIFY(d.field("Y1", "min")->isEnabled());

        d.autorange("Y1")->setChecked(true);
        for (auto field : d.limits("Y1")) {
            QVERIFY(!field->isEnabled());
        }
        // Going through Disabled and back must keep autorange checked. Enabling the axis again
        // therefore leaves the limits locked until autorange is switched off.
        d.type("Y1")->setCurrentIndex(int(YAxisType::Disabled));
        d.type("Y1")->setCurrentIndex(int(YAxisType::Phase));
        QVERIFY(!d.field("Y1", "max")->isEnabled());
        d.autorange("Y1")->setChecked(false);
        QVERIFY(d.field("Y1", "max")->isEnabled());

        d.autorange("X")->setChecked(false);
        for (auto field : d.limits("X")) {
            QVERIFY(field->isEnabled());
        }
        close(d);
    }

    void unitFollowsType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("unit");
        QTest::newRow("magnitude") << int(YAxisType::Magnitude) << "db";
        QTest::newRow("phase") << int(YAxisType::Phase) << "°";
        QTest::newRow("vswr") << int(YAxisType::VSWR) << "";
        QTest::newRow("disabled") << int(YAxisType::Disabled) << "";
    }

    void unitFollowsType()
    {
        QFETCH(int, type);
        QFETCH(QString, unit);
        Dialog d = open();
        d.type("Y2")->setCurrentIndex(type);
        // The value 2 gives the text a digit to end on when the type has no unit.
        d.field("Y2", "min")->setValueQuiet(2);
        const QString shown = d.field("Y2", "min")->placeholderText();
        // Without a unit the text has to end in a digit or a space, as "2" does; testing for an
        // empty suffix would accept whatever text is shown.
        QVERIFY2(unit.isEmpty() ? shown.back().isDigit() || shown.back().isSpace()
                                : shown.endsWith(unit),
                 qPrintable(shown));
        close(d);
    }

    // The nine limits and steps all differ from the defaults of a new plot, so a value that isn't
    // passed on shows up as its default.
    void setsAndReadsBackEverySetting()
    {
        Dialog d = open();
        d.type("Y1")->setCurrentIndex(int(YAxisType::VSWR));
        d.log("Y1")->setChecked(true);
        d.autorange("Y1")->setChecked(false);
        d.field("Y1", "max")->setValue(11);
        d.field("Y1", "min")->setValue(1);
        d.field("Y1", "divs")->setValue(2);
        d.type("Y2")->setCurrentIndex(int(YAxisType::Magnitude));
        // Y1 was set to log above; linear here shows that the button pairs of the axes work
        // independently.
        d.linear("Y2")->setChecked(true);
        d.autorange("Y2")->setChecked(true);
        d.field("Y2", "max")->setValue(5);
        d.field("Y2", "min")->setValue(-55);
        d.field("Y2", "divs")->setValue(5);
        d.autorange("X")->setChecked(false);
        d.field("X", "max")->setValue(3e9);
        d.field("X", "min")->setValue(1e6);
        d.field("X", "divs")->setValue(2.5e8);
        press(d, QDialogButtonBox::Ok);

        // Qwt works out the scale divisions when it updates the axes, so they are read only after
        // a replot.
        qwt->replot();
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::yLeft).lowerBound(), 1.0);
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::yLeft).upperBound(), 11.0);
        // A divs value of 2 over the range 1 to 11 must put neighbouring major ticks 2 apart.
        const auto ticks = qwt->axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick);
        QCOMPARE(ticks[1] - ticks[0], 2.0);
        QVERIFY(qwt->axisAutoScale(QwtPlot::yRight));
        QVERIFY(!qwt->axisAutoScale(QwtPlot::yLeft));
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 1e6);
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).upperBound(), 3e9);

        // The second dialog also reveals what the scales can't, such as the limits stored for Y2
        // while autorange overrides them.
        Dialog again = open();
        QCOMPARE(again.type("Y1")->currentIndex(), int(YAxisType::VSWR));
        QVERIFY(again.log("Y1")->isChecked());
        QVERIFY(!again.autorange("Y1")->isChecked());
        QCOMPARE(again.field("Y1", "max")->value(), 11.0);
        QCOMPARE(again.field("Y1", "min")->value(), 1.0);
        QCOMPARE(again.field("Y1", "divs")->value(), 2.0);
        QCOMPARE(again.type("Y2")->currentIndex(), int(YAxisType::Magnitude));
        QVERIFY(again.linear("Y2")->isChecked());
        QVERIFY(again.autorange("Y2")->isChecked());
        QCOMPARE(again.field("Y2", "max")->value(), 5.0);
        QCOMPARE(again.field("Y2", "min")->value(), -55.0);
        QCOMPARE(again.field("Y2", "divs")->value(), 5.0);
        QVERIFY(!again.autorange("X")->isChecked());
        QCOMPARE(again.field("X", "max")->value(), 3e9);
        QCOMPARE(again.field("X", "min")->value(), 1e6);
        QCOMPARE(again.field("X", "divs")->value(), 2.5e8);
        close(again);
    }

    // A disabled field can still be set from code. Ok has to hand its 99 to the plot although the
    // right axis is off, so that the limits survive until the axis is switched on again.
    void disabledFieldsStillPassTheirValues()
    {
        Dialog d = open();
        d.type("Y2")->setCurrentIndex(int(YAxisType::Disabled));
        d.field("Y2", "max")->setValue(99);
        press(d, QDialogButtonBox::Ok);
        QVERIFY(!qwt->axisEnabled(QwtPlot::yRight));
        Dialog again = open();
        QCOMPARE(again.type("Y2")->currentIndex(), int(YAxisType::Disabled));
        QCOMPARE(again.field("Y2", "max")->value(), 99.0);
        close(again);
    }

    // Changes a type, a limit and an autorange flag; after Cancel a new dialog has to show
    // Magnitude, 20 and autorange again.
    void cancelLeavesPlotUntouched()
    {
        Dialog d = open();
        d.type("Y1")->setCurrentIndex(int(YAxisType::Phase));
        d.field("Y1", "max")->setValue(90);
        d.autorange("X")->setChecked(false);
        press(d, QDialogButtonBox::Cancel);
        Dialog again = open();
        QCOMPARE(again.type("Y1")->currentIndex(), int(YAxisType::Magnitude));
        QCOMPARE(again.field("Y1", "max")->value(), 20.0);
        QVERIFY(again.autorange("X")->isChecked());
        close(again);
    }

    // Scales moved behind the plot's back show whether Ok applies the settings again.
    void okWithoutChangesReappliesSettings()
    {
        // The range 1 to 2 matches none of the stored settings. The bounds -120, 180 and 6e9 can
        // therefore return only if Ok applies all three axes, including X, which is on autorange
        // with no trace to follow.
        for (auto axis : {QwtPlot::yLeft, QwtPlot::yRight, QwtPlot::xBottom}) {
            qwt->setAxisScale(axis, 1.0, 2.0);
        }
        Dialog d = open();
        press(d, QDialogButtonBox::Ok);
        qwt->replot();
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::yLeft).lowerBound(), -120.0);
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::yRight).upperBound(), 180.0);
        QCOMPARE(qwt->axisScaleDiv(QwtPlot::xBottom).upperBound(), 6e9);
    }
};

VNA_TEST_MAIN(TestBodeplotAxisDialog)
#include "tst_bodeplotaxisdialog.moc"
