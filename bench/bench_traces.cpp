/*
 * Times the adding of live sweep points, first to a single trace and then through a trace model
 * that feeds four traces, each with and without markers attached. Apart from the first-sweep case,
 * a sweep is added before timing starts, so the timed loops send frequencies the traces have
 * already received. The results are given per sweep point, so that runs of different lengths can
 * be compared.
 */
#include "Traces/tracemarkermodel.h"
#include "Traces/tracemodel.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int sweepPoints = 4501;

// Markers draw their symbols into pixmaps, which need a GUI application.
void ensureApplication()
{
    // QGuiApplication keeps referring to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "bench_traces";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

double frequency(int point, int points)
{
    // Point 0 gives 1 MHz and point 4500 of 4501 gives 6 GHz. The same arguments give the
    // identical double in every sweep. Needs at least two points, or the divisor is zero.
    return 1e6 + (6e9 - 1e6) * point / (points - 1);
}

Protocol::Datapoint datapoint(int point, int points)
{
    Protocol::Datapoint d{};
    // Climbs by 1e-6 per point, to about 0.5045 at point 4500; the other parameters stay constant
    // over the sweep.
    d.real_S11 = 0.5f + 1e-6f * point;
    d.imag_S11 = -0.25f;
    d.real_S21 = 0.125f;
    d.imag_S21 = 0.75f;
    d.real_S12 = -0.5f;
    d.imag_S12 = 0.0625f;
    d.real_S22 = 0.9f;
    d.imag_S22 = -0.1f;
    d.frequency = frequency(point, points);
    d.pointNum = point;
    return d;
}

void addSweep(Trace &t, int points, double value)
{
    for (int i = 0; i < points; i++) {
        t.addData({frequency(i, points), value + 1e-6 * i});
    }
}

// Reported as time per datapoint.
void countPoints(benchmark::State &state, int points)
{
    // Inverting the rate turns points per second into seconds per point: one iteration of 4501
    // points in 4.501 ms reads as 1 us.
    state.counters["per_point"] = benchmark::Counter(
        points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(points);
}

void AddDataFirstSweep(benchmark::State &state)
{
    for (auto _ : state) {
        // Built inside the loop so that each iteration starts from an empty trace; its
        // construction and destruction are timed as well.
        Trace t("S11", Qt::yellow, Trace::LiveParameter::S11);
        addSweep(t, sweepPoints, 0.5);
        benchmark::DoNotOptimize(t.size());
    }
    countPoints(state, sweepPoints);
}
BENCHMARK(AddDataFirstSweep);

void AddDataRepeatedSweep(benchmark::State &state)
{
    Trace t("S11", Qt::yellow, Trace::LiveParameter::S11);
    addSweep(t, sweepPoints, 0.5);
    double value = 0;
    for (auto _ : state) {
        // The growing offset gives each point a value different from the one in the sweep before.
        addSweep(t, sweepPoints, value += 1e-3);
    }
    countPoints(state, sweepPoints);
}
BENCHMARK(AddDataRepeatedSweep);

// Every point makes each marker read its value: this must stay a search, not a scan.
void AddDataRepeatedSweepWithMarkers(benchmark::State &state)
{
    ensureApplication();
    const int points = state.range(0);
    Trace t("S11", Qt::yellow, Trace::LiveParameter::S11);
    addSweep(t, points, 0.5);
    // Declared after the trace, so the markers are destroyed before the trace they are assigned
    // to.
    std::vector<std::unique_ptr<TraceMarker>> markers;
    for (int i = 0; i < 4; i++) {
        markers.push_back(std::make_unique<TraceMarker>());
        // Integer division spreads the markers over the sweep: with 1001 points they sit at points
        // 200, 400, 600 and 800.
        markers.back()->setFrequency(frequency(points * (i + 1) / 5, points));
        markers.back()->assignTrace(&t);
    }
    double value = 0;
    for (auto _ : state) {
        addSweep(t, points, value += 1e-3);
    }
    countPoints(state, points);
}
// An iteration adds N points, so a search per point fits about N log N over the three sizes, while
// a scan would show up as N squared.
BENCHMARK(AddDataRepeatedSweepWithMarkers)->Arg(1001)->Arg(sweepPoints)->Arg(20001)->Complexity();

struct DefaultTraces
{
    DefaultTraces()
    {
        const std::pair<const char *, Trace::LiveParameter> parameters[] = {
            {"S11", Trace::LiveParameter::S11},
            {"S12", Trace::LiveParameter::S12},
            {"S21", Trace::LiveParameter::S21},
            {"S22", Trace::LiveParameter::S22}};
        for (const auto &[name, parameter] : parameters) {
            auto t = new Trace(name, Qt::yellow, parameter);
            t->fromLivedata(Trace::LivedataType::Overwrite, parameter);
            model.addTrace(t);
        }
    }
    void sweep()
    {
        for (int i = 0; i < sweepPoints; i++) {
            model.addVNAData(datapoint(i, sweepPoints));
        }
    }
    TraceModel model;
    // Constructed from the model, so it must stay declared below it: the model is then built first
    // and destroyed last.
    TraceMarkerModel markers{model};
};

void AddVNADataDefaultTraces(benchmark::State &state)
{
    DefaultTraces traces;
    traces.sweep();
    for (auto _ : state) {
        traces.sweep();
    }
    countPoints(state, sweepPoints);
}
BENCHMARK(AddVNADataDefaultTraces);

void AddVNADataDefaultTracesWithMarkers(benchmark::State &state)
{
    ensureApplication();
    DefaultTraces traces;
    traces.sweep();
    for (auto t : traces.model.getTraces()) {
        auto m = traces.markers.createDefaultMarker();
        m->assignTrace(t);
        traces.markers.addMarker(m);
    }
    for (auto _ : state) {
        traces.sweep();
    }
    // Counts sweep points, not trace updates: one point carries values for all four traces.
    countPoints(state, sweepPoints);
}
BENCHMARK(AddVNADataDefaultTracesWithMarkers);

}
