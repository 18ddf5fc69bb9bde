/*
 * Draws traces over frequency in one Qwt plot with two y axes and lets the user drag their
 * markers. enableTrace and the context menu both lead to enableTraceAxis, which adds or removes
 * one curve per trace and axis and with it the signal connections. From then on the trace's
 * signals restyle the curve and trigger replots. Markers belong to the primary axis alone: they
 * exist while their trace has a curve there, and their height follows that axis' type.
 */
#include "tracebodeplot.h"

#include "Traces/bodeplotaxisdialog.h"
#include "Traces/bodeplotpicker.h"
#include "Traces/frequencyscaledraw.h"
#include "Traces/qwttraceseries.h"
#include "qwtplotpiecewisecurve.h"

#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>

#include <QGridLayout>

#include <cmath>
#include <limits>

namespace {

int qwtYAxis(int axis)
{
    return axis == 0 ? QwtPlot::yLeft : QwtPlot::yRight;
}

// A marker's picture with its bottom centre on the marker's point.
QwtSymbol *markerSymbol(const QPixmap &pixmap)
{
    // The symbol goes to QwtPlotMarker::setSymbol, which takes ownership and deletes the one it
    // replaces.
    auto symbol = new QwtSymbol(QwtSymbol::Pixmap);
    symbol->setPixmap(pixmap);
    symbol->setPinPoint(QPointF(pixmap.width() / 2, pixmap.height()));
    return symbol;
}

}

// The height at which S is drawn on an axis of the given type. A magnitude of 0.1 gives -20 dB,
// and 0 gives minus infinity; phases come in degrees from -180 to 180.
double AxisTransformation(TraceBodePlot::YAxisType type, std::complex<double> S)
{
    switch (type) {
    case TraceBodePlot::YAxisType::Magnitude:
        return 20 * std::log10(std::abs(S));
    case TraceBodePlot::YAxisType::Phase:
        return std::arg(S) * 180 / M_PI;
    case TraceBodePlot::YAxisType::VSWR: {
        const double magnitude = std::abs(S);
        // A magnitude of 0.5 gives 1.5 / 0.5 = 3. From 1 upward the ratio would divide by zero or
        // turn negative, so the result is NaN, which pickMarker skips.
        if (magnitude < 1) {
            return (1 + magnitude) / (1 - magnitude);
        }
        return std::numeric_limits<double>::quiet_NaN();
    }
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

TraceBodePlot::TraceBodePlot(TraceModel &model, QWidget *parent)
    : TracePlot(parent), sweep_fmin(0), sweep_fmax(0), selectedCurve(nullptr)
{
    // Disabled supports no trace, so no curve can be added before the setYAxis calls below choose
    // the real types.
    YAxis[0] = YAxis[1] = {YAxisType::Disabled, false, false, 0, 0, 0};
    XAxis = {YAxisType::Disabled, false, true, 0, 0, 0};

    plot = new QwtPlot(this);
    auto canvas = new QwtPlotCanvas(plot);
    canvas->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    plot->setCanvas(canvas);
    plot->setCanvasBackground(Background);
    QPalette palette = plot->palette();
    palette.setColor(QPalette::Window, Background);
    palette.setColor(QPalette::WindowText, Border);
    palette.setColor(QPalette::Text, Border);
    plot->setPalette(palette);
    plot->setAutoFillBackground(true);
    plot->setAxisScaleDraw(QwtPlot::xBottom, new FrequencyScaleDraw);
    plot->setAxisScaleDraw(QwtPlot::yLeft, new YieldingScaleDraw);
    plot->setAxisScaleDraw(QwtPlot::yRight, new YieldingScaleDraw);

    // The pickers are built on plot->canvas(), so the canvas has to be set before.
    createPickers();

    auto grid = new QwtPlotGrid();
    grid->setMajorPen(QPen(Divisions, 1.0, Qt::DotLine));
    grid->attach(plot);

    auto layout = new QGridLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot);
    setLayout(layout);
    plot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Qwt asks for room for every axis label; the labels yield instead, so that side by side
    // plots never make the window wider than the screen.
    const QFontMetrics metrics(plot->font());
    plot->setMinimumSize(MinimumWidthInCharacters * metrics.averageCharWidth(),
                         MinimumHeightInLines * metrics.height());

    initializeTraceInfo(model);
    QPalette own = this->palette();
    own.setColor(QPalette::Window, Background);
    setPalette(own);
    setAutoFillBackground(true);

    setYAxis(0, YAxisType::Magnitude, false, false, -120, 20, 10);
    setYAxis(1, YAxisType::Phase, false, false, -180, 180, 30);
    // A plot added while a sweep runs shows the span already in force.
    const auto span = model.lastSpan();
    // The two-argument overload stores the sweep's span, the four-argument one the axis settings.
    // With autorange on the span is shown; 0 to 6e9 in steps of 6e8 serves when the span is
    // unusable.
    setXAxis(span ? span->fmin : 0, span ? span->fmax : 6e9);
    setXAxis(true, 0, 6e9, 6e8);

    connect(&model, &TraceModel::SpanChanged, this,
            qOverload<double, double>(&TraceBodePlot::setXAxis));
}

TraceBodePlot::~TraceBodePlot()
{
    // The plot deletes only the items attached to it; those of hidden traces are detached.
    for (const auto &[m, item] : markers) {
        // The map holds the items whether they are attached or not. The plot, a child widget, is
        // destroyed after this body and no longer finds them in its list.
        item->detach();
        delete item;
    }
}

// A click picks the nearest marker; a drag moves the picked one along its trace.
void TraceBodePlot::createPickers()
{
    // Both pickers convert with the left axis, because marker heights are values of the primary
    // axis.
    clickPicker = new BodeplotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand,
                                     QwtPicker::ActiveOnly, plot->canvas());
    // This machine completes its selection on the press itself, so the marker is already picked
    // when the first move reaches the drag picker.
    clickPicker->setStateMachine(new QwtPickerClickPointMachine);
    dragPicker = new BodeplotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand,
                                    QwtPicker::ActiveOnly, plot->canvas());
    dragPicker->setStateMachine(new QwtPickerDragPointMachine);
    dragPicker->setTrackerPen(QPen(Qt::white));
    connect(clickPicker, qOverload<const QPointF &>(&QwtPlotPicker::selected), this,
            &TraceBodePlot::pickMarker);
    connect(dragPicker, qOverload<const QPointF &>(&QwtPlotPicker::moved), this,
            &TraceBodePlot::dragMarker);
}

// Applies new settings to one y axis, 0 for primary and 1 for secondary. A change of type also
// drops the traces the new type cannot show and rebuilds what the remaining curves and the markers
// read.
void TraceBodePlot::setYAxis(int axis, YAxisType type, bool log, bool autorange, double min,
                             double max, double div)
{
    auto &settings = YAxis[axis];
    if (settings.type != type) {
        // Stored first, because createQwtSeriesData and markerDataChanged below read the type from
        // here.
        settings.type = type;
        // Collected before removal, since enableTraceAxis erases from the set being walked. For
        // Disabled this gathers each trace of the axis.
        std::vector<Trace *> unsupported;
        for (auto t : tracesAxis[axis]) {
            if (!supported(t, type)) {
                unsupported.push_back(t);
            }
        }
        for (auto t : unsupported) {
            enableTraceAxis(t, axis, false);
        }
        for (auto t : tracesAxis[axis]) {
            auto &entry = curves[axis][t];
            // A series converts for one fixed type, so a curve that stays needs a new one.
            entry.data = createQwtSeriesData(*t, axis);
            entry.curve->setData(entry.data);
        }
        if (axis == 0) {
            for (const auto &marker : markers) {
                markerDataChanged(marker.first);
            }
        }
    }
    settings.log = log;
    settings.autorange = autorange;
    settings.rangeMin = min;
    settings.rangeMax = max;
    settings.rangeDiv = div;

    const int id = qwtYAxis(axis);
    plot->enableAxis(id, type != YAxisType::Disabled);
    // No call is needed to end auto scaling in the other branch: setAxisScale switches it off by
    // itself.
    if (autorange) {
        plot->setAxisAutoScale(id, true);
    } else {
        plot->setAxisScale(id, min, max, div);
    }
    updateContextMenu();
    replot();
}

void TraceBodePlot::setXAxis(bool autorange, double min, double max, double div)
{
    XAxis.autorange = autorange;
    XAxis.rangeMin = min;
    XAxis.rangeMax = max;
    XAxis.rangeDiv = div;
    updateXAxis();
}

// Takes the span of a sweep. It shows at once under autorange and is otherwise kept until
// autorange is turned on.
void TraceBodePlot::setXAxis(double fmin, double fmax)
{
    sweep_fmin = fmin;
    sweep_fmax = fmax;
    updateXAxis();
}

void TraceBodePlot::updateXAxis()
{
    const double span = sweep_fmax - sweep_fmin;
    // A sweep of a single frequency has span 0 and falls back to the fixed range. An infinite span
    // has to be kept out, as the ticks could not be stepped through.
    if (XAxis.autorange && span > 0 && std::isfinite(span)) {
        QList<double> ticks;
        const double step = span / 10;
        // From 0 to 6e9 the step is 6e8, which gives eleven ticks with both ends included.
        for (double t = sweep_fmin; t <= sweep_fmax;) {
            ticks.append(t);
            const double next = t + step;
            if (next <= t) {
                // The step vanishes next to t: no further tick could be placed.
                break;
            }
            t = next;
        }
        // The three lists are minor, medium and major ticks. Ours are major, the kind that carries
        // labels and the grid's dotted lines.
        plot->setAxisScaleDiv(QwtPlot::xBottom, QwtScaleDiv(sweep_fmin, sweep_fmax, {}, {}, ticks));
    } else {
        plot->setAxisScale(QwtPlot::xBottom, XAxis.rangeMin, XAxis.rangeMax, XAxis.rangeDiv);
    }
    triggerReplot();
}

// Enabling passes over an axis whose type cannot show the trace; disabling goes to both, where
// enableTraceAxis ignores a trace that is not there.
void TraceBodePlot::enableTrace(Trace *t, bool enable)
{
    for (int axis = 0; axis < 2; axis++) {
        if (enable && !supported(t, YAxis[axis].type)) {
            continue;
        }
        enableTraceAxis(t, axis, enable);
    }
}

// No trace is refused as such; the overload with an axis type makes the choice for each axis.
bool TraceBodePlot::supported(Trace *)
{
    return true;
}

bool TraceBodePlot::supported(Trace *t, YAxisType type)
{
    switch (type) {
    case YAxisType::Disabled:
    case YAxisType::Last:
        return false;
    case YAxisType::VSWR:
        return t->isReflection();
    default:
        return true;
    }
}

void TraceBodePlot::replot()
{
    // A marker repaints its picture when its trace changes colour; the items hold copies.
    for (const auto &[m, item] : markers) {
        // Copies of a QPixmap share the cache key until one of them is painted on, so the symbol
        // is rebuilt only for a changed picture.
        if (item->symbol()->pixmap().cacheKey() != m->getSymbol()->cacheKey()) {
            item->setSymbol(markerSymbol(*m->getSymbol()));
        }
    }
    plot->replot();
}

void TraceBodePlot::enableTraceAxis(Trace *t, int axis, bool enable)
{
    const bool shown = tracesAxis[axis].count(t) > 0;
    // addCurve and removeCurve rely on this test: the one would overwrite an existing curve's
    // entry, the other uses the entry it looks up without checking that it was found.
    if (shown == enable) {
        return;
    }
    if (enable) {
        addCurve(t, axis);
    } else {
        removeCurve(t, axis);
    }
    updateContextMenu();
    replot();
}

// Puts the trace on one axis. It may already have a curve on the other one, which is why the
// connections both axes share are made unique.
void TraceBodePlot::addCurve(Trace *t, int axis)
{
    tracesAxis[axis].insert(t);
    auto data = createQwtSeriesData(*t, axis);
    auto curve = new QwtPlotPiecewiseCurve();
    curve->setYAxis(qwtYAxis(axis));
    curve->setData(data);
    curve->attach(plot);
    curves[axis][t] = {curve, data};

    connect(t, &Trace::dataChanged, this, &TraceBodePlot::triggerReplot, Qt::UniqueConnection);
    connect(t, &Trace::colorChanged, this, &TraceBodePlot::traceColorChanged, Qt::UniqueConnection);
    connect(t, &Trace::visibilityChanged, this, &TraceBodePlot::traceColorChanged,
            Qt::UniqueConnection);
    connect(t, &Trace::visibilityChanged, this, &TraceBodePlot::triggerReplot,
            Qt::UniqueConnection);
    // Only the primary axis tracks markers. The trace cannot be added there twice, so these
    // connections need no uniqueness.
    if (axis == 0) {
        connect(t, &Trace::markerAdded, this, &TraceBodePlot::markerAdded);
        connect(t, &Trace::markerRemoved, this, &TraceBodePlot::markerRemoved);
        for (auto m : t->getMarkers()) {
            markerAdded(m);
        }
    }
    // Comes last because it finds the curve through its entry in curves, gives it its pen and
    // shows or hides the markers.
    traceColorChanged(t);
}

void TraceBodePlot::removeCurve(Trace *t, int axis)
{
    tracesAxis[axis].erase(t);
    auto entry = curves[axis].find(t);
    // A drag in progress must not go on with a curve that is about to be deleted.
    if (entry->second.curve == selectedCurve) {
        selectedMarker = nullptr;
        selectedCurve = nullptr;
    }
    entry->second.curve->detach();
    delete entry->second.curve;
    curves[axis].erase(entry);

    const int other = 1 - axis;
    // The shared connections stay as long as the trace has a curve on the other axis.
    if (curves[other].count(t) == 0) {
        disconnect(t, &Trace::dataChanged, this, &TraceBodePlot::triggerReplot);
        disconnect(t, &Trace::colorChanged, this, &TraceBodePlot::traceColorChanged);
        disconnect(t, &Trace::visibilityChanged, this, &TraceBodePlot::traceColorChanged);
        disconnect(t, &Trace::visibilityChanged, this, &TraceBodePlot::triggerReplot);
    }
    if (axis == 0) {
        disconnect(t, &Trace::markerAdded, this, &TraceBodePlot::markerAdded);
        disconnect(t, &Trace::markerRemoved, this, &TraceBodePlot::markerRemoved);
        // The trace keeps its markers, so it sends no markerRemoved for them; their items are
        // taken down here.
        for (auto m : t->getMarkers()) {
            markerRemoved(m);
        }
    }
}

// The type is a template argument of the series, hence one case for each type that can be drawn.
// Other types give null, and supported keeps Disabled and Last from getting this far.
QwtSeriesData<QPointF> *TraceBodePlot::createQwtSeriesData(Trace &t, int axis)
{
    switch (YAxis[axis].type) {
    case YAxisType::Magnitude:
        return new QwtTraceSeries<YAxisType::Magnitude>(t);
    case YAxisType::Phase:
        return new QwtTraceSeries<YAxisType::Phase>(t);
    case YAxisType::VSWR:
        return new QwtTraceSeries<YAxisType::VSWR>(t);
    default:
        return nullptr;
    }
}

// Serves changes of colour and of visibility alike, and sets the first pen of a new curve.
void TraceBodePlot::traceColorChanged(Trace *t)
{
    for (int axis = 0; axis < 2; axis++) {
        auto entry = curves[axis].find(t);
        if (entry == curves[axis].end()) {
            continue;
        }
        auto curve = entry->second.curve;
        if (t->isVisible()) {
            // Solid lines mark the primary axis and dashed ones the secondary, so a trace shown on
            // both can be told apart. Width 0 is Qt's cosmetic pen, one pixel wide.
            if (axis == 0) {
                curve->setPen(t->color(), 0, Qt::SolidLine);
            } else {
                curve->setPen(t->color(), 1.0, Qt::DashLine);
            }
        } else {
            // A hidden trace keeps its curve and entry and merely draws no line, so showing it
            // again needs only a pen.
            curve->setPen(t->color(), 0, Qt::NoPen);
        }
        for (auto m : t->getMarkers()) {
            auto marker = markers.find(m);
            // A trace shown on the secondary axis alone has no marker items here.
            if (marker == markers.end()) {
                continue;
            }
            if (t->isVisible()) {
                marker->second->attach(plot);
            } else {
                marker->second->detach();
            }
        }
    }
}

void TraceBodePlot::markerAdded(TraceMarker *m)
{
    if (markers.count(m)) {
        return;
    }
    auto item = new QwtPlotMarker();
    item->setLineStyle(QwtPlotMarker::NoLine);
    item->setSymbol(markerSymbol(*m->getSymbol()));
    connect(m, &TraceMarker::dataChanged, this, &TraceBodePlot::markerDataChanged,
            Qt::UniqueConnection);
    // Entered before the next call, which looks the item up in the map to give it its position.
    markers[m] = item;
    markerDataChanged(m);
    // A marker placed on a hidden trace stays hidden with it.
    if (m->trace()->isVisible()) {
        item->attach(plot);
    }
    triggerReplot();
}

void TraceBodePlot::markerRemoved(TraceMarker *m)
{
    disconnect(m, &TraceMarker::dataChanged, this, &TraceBodePlot::markerDataChanged);
    auto entry = markers.find(m);
    // A marker without an item is accepted and causes just a replot.
    if (entry != markers.end()) {
        entry->second->detach();
        delete entry->second;
        markers.erase(entry);
    }
    triggerReplot();
}

void TraceBodePlot::markerDataChanged(TraceMarker *m)
{
    auto entry = markers.find(m);
    if (entry != markers.end()) {
        // The height always follows the primary axis' type, even for a trace drawn on both axes.
        entry->second->setValue(m->getFrequency(), AxisTransformation(YAxis[0].type, m->getData()));
    }
    triggerReplot();
}

// Selects the marker nearest to the click, or none if it lies outside the pick radius; a drag then
// moves nothing.
void TraceBodePlot::pickMarker(const QPointF &pos)
{
    // Distances are taken in pixels, since hertz and the units of the y axis cannot be added up.
    const QPoint click = dragPicker->plotToPixel(pos);
    long long closest = std::numeric_limits<long long>::max();
    TraceMarker *nearest = nullptr;
    for (const auto &[m, item] : markers) {
        const QPointF value = item->value();
        if (!std::isfinite(value.x()) || !std::isfinite(value.y())) {
            // Not drawn, so not to be picked either.
            continue;
        }
        const long long distance = squaredDistance(dragPicker->plotToPixel(value), click);
        // On equal distances the marker met first in the map wins.
        if (distance < closest) {
            closest = distance;
            nearest = m;
        }
    }
    const auto curve = nearest ? curves[0].find(nearest->trace()) : curves[0].end();
    // Both sides are squared, so no root is needed; a click exactly on the radius still counts.
    if (curve != curves[0].end() && closest <= MarkerPickRadius * MarkerPickRadius) {
        selectedMarker = nearest;
        selectedCurve = curve->second.curve;
    } else {
        selectedMarker = nullptr;
        selectedCurve = nullptr;
    }
}

void TraceBodePlot::dragMarker(const QPointF &pos)
{
    if (!selectedMarker || !selectedCurve) {
        return;
    }
    auto t = selectedMarker->trace();
    // nearestPoint needs at least one point.
    if (t->size() == 0) {
        return;
    }
    // On a measured point, so that the marker reads the value at the frequency it shows.
    selectedMarker->setFrequency(t->sample(t->nearestPoint(pos.x())).frequency);
    // The marker announces only a change of its value; on a flat stretch of the trace the
    // symbol must follow the pointer all the same.
    markerDataChanged(selectedMarker);
}

// Rebuilds the whole menu, so that it follows the axis types, the names and the traces shown.
void TraceBodePlot::updateContextMenu()
{
    clearContextMenu();
    auto setup = contextmenu->addAction("Axis setup...");
    connect(setup, &QAction::triggered, this, [this]() {
        auto dialog = new BodeplotAxisDialog(this);
        dialog->show();
    });
    const char *sections[2] = {"Primary Traces", "Secondary Traces"};
    for (int axis = 0; axis < 2; axis++) {
        const auto type = YAxis[axis].type;
        if (type == YAxisType::Disabled) {
            continue;
        }
        contextmenu->addSection(sections[axis]);
        for (auto t : tracesInModelOrder()) {
            if (!supported(t, type)) {
                continue;
            }
            auto action = contextmenu->addAction(t->name());
            action->setCheckable(true);
            // Set before the connection is made; otherwise ticking the entry of a shown trace
            // would already call enableTraceAxis.
            action->setChecked(tracesAxis[axis].count(t) > 0);
            connect(action, &QAction::toggled, this,
                    [this, t, axis](bool checked) { enableTraceAxis(t, axis, checked); });
        }
    }
    addCloseEntry();
}
