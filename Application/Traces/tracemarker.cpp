/*
 * Keeps a marker at a frequency on a trace, together with the trace's value there and a small
 * numbered symbol in the trace's colour. Changes of the trace or the frequency end in
 * traceDataChanged, which samples the trace and reports a new value. A marker needs a trace before
 * it has a symbol or a value, and it is destroyed with that trace.
 */
#include "Traces/tracemarker.h"

#include "Traces/trace.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int symbolSize = 15;
// The number sits in the upper part of the symbol, where the downward triangle is still wide.
constexpr int numberHeight = 10;

// Weighs the channels by perceived brightness. Yellow gives 0.299 + 0.587 = 0.886 and counts as
// bright, while pure green with 0.587 does not.
bool isBright(const QColor &color)
{
    return 0.299 * color.redF() + 0.587 * color.greenF() + 0.114 * color.blueF() > 0.6;
}

}

TraceMarker::TraceMarker()
    : editing(false), parentTrace(nullptr), frequency(1e9), number(1), data(0.0)
{}

// Leaves the trace first, then emits deleted while the object is still a TraceMarker, so that
// tables can drop their row.
TraceMarker::~TraceMarker()
{
    if (parentTrace) {
        parentTrace->removeMarker(this);
    }
    emit deleted(this);
}

// Moves the marker to t, which must not be null. The old trace's signals are cut first, or its
// changes and its deletion would still act on this marker.
void TraceMarker::assignTrace(Trace *t)
{
    if (parentTrace) {
        parentTrace->removeMarker(this);
        disconnect(parentTrace, &Trace::deleted, this, &TraceMarker::parentTraceDeleted);
        disconnect(parentTrace, &Trace::dataChanged, this, &TraceMarker::traceDataChanged);
        disconnect(parentTrace, &Trace::colorChanged, this, &TraceMarker::updateSymbol);
    }
    parentTrace = t;
    connect(parentTrace, &Trace::deleted, this, &TraceMarker::parentTraceDeleted);
    connect(parentTrace, &Trace::dataChanged, this, &TraceMarker::traceDataChanged);
    connect(parentTrace, &Trace::colorChanged, this, &TraceMarker::updateSymbol);
    constrainFrequency();
    updateSymbol();
    // Registered last, when frequency, data and symbol already fit the new trace.
    parentTrace->addMarker(this);
}

// Gives magnitude in decibels and phase in degrees, four significant digits each: 0.5i becomes
// "-6.021db@90". A value of zero has a magnitude of minus infinity.
QString TraceMarker::readableData()
{
    const double dB = 20 * std::log10(std::abs(data));
    const double degrees = std::atan2(data.imag(), data.real()) * 180 / M_PI;
    return QString::number(dB, 'g', 4) + "db@" + QString::number(degrees, 'g', 4);
}

void TraceMarker::setNumber(unsigned int value)
{
    number = value;
    // The symbol takes its colour from the trace; without one, assignTrace draws it later with
    // this number.
    if (parentTrace) {
        updateSymbol();
    }
}

// Emits dataChanged at most once: traceDataChanged does so if the value differs, otherwise the
// check below does if the frequency moved. With a trace ending at 3e9, asking for 5e9 on a marker
// already at 3e9 emits nothing.
void TraceMarker::setFrequency(double freq)
{
    const double previousFrequency = frequency;
    const auto previousData = data;
    frequency = freq;
    constrainFrequency();
    // A marker that moved must be redrawn even where the trace holds the same value.
    if (frequency != previousFrequency && data == previousData) {
        emit dataChanged(this);
    }
}

void TraceMarker::parentTraceDeleted(Trace *t)
{
    if (t == parentTrace) {
        // The destructor takes the marker off the trace and tells the tables. Nothing may touch a
        // member after this.
        delete this;
    }
}

void TraceMarker::traceDataChanged()
{
    const auto value = parentTrace->getData(frequency);
    // An unchanged value stays silent, which spares tables and plots a refresh.
    if (value != data) {
        data = value;
        emit dataChanged(this);
    }
}

void TraceMarker::updateSymbol()
{
    const QColor color = parentTrace->color();
    symbol = QPixmap(symbolSize, symbolSize);
    // A new pixmap has undefined contents, so the area around the triangle must be cleared.
    symbol.fill(Qt::transparent);
    QPainter p(&symbol);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color);
    p.setBrush(color);
    const QPointF triangle[] = {{0, 0}, {symbolSize, 0}, {7, symbolSize}};
    p.drawConvexPolygon(triangle, 3);
    p.setPen(isBright(color) ? Qt::black : Qt::white);
    p.drawText(QRectF(0, 0, symbolSize, numberHeight), Qt::AlignCenter, QString::number(number));
}

// Clamps the frequency to the trace's range and samples it there. A missing or empty trace has no
// range, so the frequency is kept as it is.
void TraceMarker::constrainFrequency()
{
    if (!parentTrace || parentTrace->size() == 0) {
        return;
    }
    if (frequency > parentTrace->maxFreq()) {
        frequency = parentTrace->maxFreq();
    } else if (frequency < parentTrace->minFreq()) {
        frequency = parentTrace->minFreq();
    }
    traceDataChanged();
}
