/*
 * Keeps a trace's points sorted by frequency and announces changes through signals. Live points
 * and those of a Touchstone file both enter through addData, which finds their place with
 * mergePosition and, failing its shortcut, the binary search in index. getData and nearestPoint
 * read by the same order.
 */
#include "Traces/trace.h"

#include "touchstone.h"

#include <algorithm>
#include <stdexcept>

Trace::Trace(QString name, QColor color, Trace::LiveParameter live)
    : _name(name), _color(color), liveType(Trace::LivedataType::Overwrite), liveParam(live),
      reflection(true), visible(true), paused(false), touchstone(false), calibration(false),
      touchstoneParameter(0)
{}

Trace::~Trace()
{
    // Markers delete themselves on this, so it must come while the trace is still whole.
    emit deleted(this);
}

std::complex<double> Trace::getData(double f)
{
    // Outside the measured range the answer is 0, not the nearest end point. The empty test comes
    // first because front and back need a point.
    if (data.empty() || f < data.front().frequency || f > data.back().frequency) {
        return 0.0;
    }
    return data[index(f)].S;
}

unsigned int Trace::nearestPoint(double f)
{
    const unsigned int above = index(f);
    if (above == data.size()) {
        return above - 1;
    }
    // With points at 1 and 2 GHz, 1.4 GHz gives above = 1 and 0.4 < 0.6, so index 0; at 1.5 GHz
    // the distances tie and index 1 stays.
    if (above > 0 && f - data[above - 1].frequency < data[above].frequency - f) {
        return above - 1;
    }
    return above;
}

void Trace::setName(QString name)
{
    _name = name;
    emit nameChanged();
}

void Trace::setColor(QColor color)
{
    if (color != _color) {
        _color = color;
        emit colorChanged(this);
    }
}

void Trace::setVisible(bool visible)
{
    if (visible != this->visible) {
        this->visible = visible;
        emit visibilityChanged(this);
    }
}

void Trace::fromLivedata(Trace::LivedataType type, Trace::LiveParameter param)
{
    touchstone = false;
    liveType = type;
    liveParam = param;
    reflection = param == Trace::LiveParameter::S11 || param == Trace::LiveParameter::S22;
    emit typeChanged(this);
}

void Trace::clear()
{
    if (paused) {
        return;
    }
    removeAllPoints();
}

void Trace::removeAllPoints()
{
    data.clear();
    emit cleared(this);
    emit dataChanged();
}

void Trace::addData(Trace::Data d)
{
    const auto position = data.begin() + mergePosition(d.frequency);
    // Taken before the insertion below, which may invalidate position.
    nextMerge = position - data.begin() + 1;
    if (position == data.end()) {
        data.push_back(d);
    } else if (position->frequency == d.frequency) {
        switch (liveType) {
        case Trace::LivedataType::Overwrite:
            *position = d;
            break;
        case Trace::LivedataType::MaxHold:
            if (std::abs(d.S) > std::abs(position->S)) {
                *position = d;
            }
            break;
        case Trace::LivedataType::MinHold:
            if (std::abs(d.S) < std::abs(position->S)) {
                *position = d;
            }
            break;
        }
    } else {
        data.insert(position, d);
    }
    emit dataAdded(this, d);
    emit dataChanged();
}

void Trace::fillFromTouchstone(Touchstone &t, unsigned int parameter, QString filename)
{
    const unsigned int ports = t.ports();
    // Checked before anything changes, so a throw leaves the trace as it was.
    if (parameter >= ports * ports) {
        throw std::runtime_error("Parameter for touchstone out of range");
    }
    // Not clear(), which would keep the old points of a paused trace.
    removeAllPoints();
    touchstoneParameter = parameter;
    touchstoneFilename = filename;
    for (unsigned int i = 0; i < t.points(); i++) {
        const auto point = t.point(i);
        addData(Trace::Data{point.frequency, point.S[parameter]});
    }
    // Diagonal entries lie ports + 1 apart in the list: 0 and 3 for two ports, 0, 4 and 8 for
    // three.
    reflection = parameter % (ports + 1) == 0;
    touchstone = true;
    emit typeChanged(this);
}

void Trace::addMarker(TraceMarker *m)
{
    markers.insert(m);
    emit markerAdded(m);
}

void Trace::removeMarker(TraceMarker *m)
{
    markers.erase(m);
    emit markerRemoved(m);
}

// A live sweep delivers its points in ascending frequency, so the place after the last merged
// point is nearly always right; the search by halving is left for the rest.
unsigned int Trace::mergePosition(double f)
{
    const unsigned int hint = nextMerge;
    // Accepts the hint only where index would land as well. With points at 1, 2 and 3 GHz and
    // nextMerge 2, a new 3 GHz point passes, while 1 GHz goes to the search; so does a hint left
    // beyond the end after the points were removed.
    if (hint <= data.size() && (hint == data.size() || data[hint].frequency >= f) &&
        (hint == 0 || data[hint - 1].frequency < f)) {
        return hint;
    }
    return index(f);
}

unsigned int Trace::index(double f)
{
    const auto position = std::lower_bound(
        data.begin(), data.end(), f,
        [](const Trace::Data &point, double frequency) { return point.frequency < frequency; });
    return position - data.begin();
}
