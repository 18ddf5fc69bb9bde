/*
 * Declares a frequency plot that keeps a set of traces, the axis settings and a map of curves
 * separately for each of two Y axes. One trace can therefore be on both axes at once, with its own
 * curve on each. The X axis and the markers are shared by the whole plot.
 */
#pragma once

#include "Traces/traceplot.h"

#include <QPointF>
#include <QPointer>

#include <complex>
#include <map>
#include <set>

class BodeplotPicker;
class QwtPlot;
class QwtPlotCurve;
class QwtPlotMarker;
template <typename T> class QwtSeriesData;

// Traces over frequency on a primary (left) and a secondary (right) Y axis, drawn with Qwt.
// Markers of the traces on the primary axis can be picked with a click and dragged.
class TraceBodePlot : public TracePlot
{
    Q_OBJECT
    friend class BodeplotAxisDialog;

public:
    // The values run from 0 without a gap, so Last equals the number of real types, 4, and a loop
    // below Last covers them. A new type goes before Last, which then moves up.
    enum class YAxisType
    {
        Disabled = 0,
        Magnitude = 1,
        Phase = 2,
        VSWR = 3,
        Last = 4,
    };

    struct Axis
    {
        YAxisType type;
        bool log;
        bool autorange;
        double rangeMin;
        double rangeMax;
        double rangeDiv;
    };

    TraceBodePlot(TraceModel &model, QWidget *parent = nullptr);
    ~TraceBodePlot() override;

    void setYAxis(int axis, YAxisType type, bool log, bool autorange, double min, double max,
                  double div);
    void setXAxis(bool autorange, double min, double max, double div);
    void enableTrace(Trace *t, bool enable) override;

public slots:
    void setXAxis(double fmin, double fmax) override;

protected:
    void updateContextMenu() override;
    bool supported(Trace *t) override;
    void replot() override;

private slots:
    void traceColorChanged(Trace *t);
    void markerAdded(TraceMarker *m) override;
    void markerRemoved(TraceMarker *m) override;
    void markerDataChanged(TraceMarker *m);

private:
    static constexpr int MinimumWidthInCharacters = 25;
    static constexpr int MinimumHeightInLines = 6;

    // A Qwt curve owns the series set on it. Once data has been set on curve, it must not be
    // deleted separately.
    struct CurveData
    {
        QwtPlotCurve *curve;
        QwtSeriesData<QPointF> *data;
    };

    bool supported(Trace *t, YAxisType type);
    void enableTraceAxis(Trace *t, int axis, bool enable);
    void addCurve(Trace *t, int axis);
    void removeCurve(Trace *t, int axis);
    void createPickers();
    void updateXAxis();
    QwtSeriesData<QPointF> *createQwtSeriesData(Trace &t, int axis);
    void pickMarker(const QPointF &pos);
    void dragMarker(const QPointF &pos);

    // Here, in YAxis and in curves the index is the Y axis, so only 0 and 1 are valid.
    std::set<Trace *> tracesAxis[2];
    Axis YAxis[2];
    Axis XAxis;
    double sweep_fmin;
    double sweep_fmax;
    std::map<Trace *, CurveData> curves[2];
    std::map<TraceMarker *, QwtPlotMarker *> markers;
    QwtPlot *plot;
    BodeplotPicker *clickPicker;
    BodeplotPicker *dragPicker;
    // Becomes null by itself when the marker is destroyed, so test it before use. selectedCurve is
    // a plain pointer without that tracking.
    QPointer<TraceMarker> selectedMarker;
    QwtPlotCurve *selectedCurve;
};

// What a Y axis of the given type shows for the complex value S.
double AxisTransformation(TraceBodePlot::YAxisType type, std::complex<double> S);
