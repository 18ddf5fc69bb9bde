/*
 * Holds one S-parameter curve: its points, its look, the source of its data and the markers placed
 * on it. Plots and dialogs read it through the getters and follow it through the signals.
 * Trace::Data is the unit that addData takes in and that sample and dataAdded hand out.
 */
#pragma once

// Complete, so that connections to the marker signals compile wherever a trace is known.
#include "Traces/tracemarker.h"

#include <QColor>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <complex>
#include <set>
#include <vector>

class Touchstone;

class Trace : public QObject
{
    Q_OBJECT
public:
    struct Data
    {
        double frequency = 0.0;
        std::complex<double> S;
    };

    enum class LiveParameter
    {
        S11 = 0,
        S12 = 1,
        S21 = 2,
        S22 = 3,
        Port1 = 4,
        Port2 = 5,
    };

    // What addData does with a point at exactly the frequency of an existing one: replace it, or
    // keep whichever has the larger or the smaller magnitude. A point at a new frequency is
    // inserted in each mode.
    enum class LivedataType
    {
        Overwrite = 0,
        MaxHold = 1,
        MinHold = 2,
    };

    Trace(QString name, QColor color, Trace::LiveParameter live);
    ~Trace();

    QString name() { return _name; }
    QColor color() { return _color; }
    Trace::LiveParameter liveParameter() { return liveParam; }
    Trace::LivedataType liveDataType() { return liveType; }
    bool isVisible() { return visible; }
    bool isPaused() { return paused; }
    bool isTouchstone() { return touchstone; }
    bool isCalibration() { return calibration; }
    bool isReflection() { return reflection; }
    bool isLive() { return !calibration && !touchstone && !paused; }
    QString getTouchstoneFilename() const { return touchstoneFilename; }
    unsigned int getTouchstoneParameter() const { return touchstoneParameter; }
    std::set<TraceMarker *> getMarkers() const { return markers; }
    unsigned int size() { return data.size(); }
    // Throws std::out_of_range for an index past the last point.
    Trace::Data sample(unsigned int index) { return data.at(index); }
    // Needs at least one point, as maxFreq does; callers check size first.
    double minFreq() { return data.front().frequency; }
    double maxFreq() { return data.back().frequency; }
    std::complex<double> getData(double f);
    // The index of the point whose frequency is nearest to f; halfway between two points the
    // upper one, which getData reads there. Only asked of a trace that has points.
    unsigned int nearestPoint(double f);

    void setName(QString name);
    // Makes isLive false and clear do nothing; addData does not test it.
    void pause() { paused = true; }
    void resume() { paused = false; }
    void setReflection(bool value) { reflection = value; }
    void setCalibration(bool value) { calibration = value; }
    void fromLivedata(Trace::LivedataType type, Trace::LiveParameter param);
    void clear();
    void addData(Trace::Data d);
    void fillFromTouchstone(Touchstone &t, unsigned int parameter, QString filename);

public slots:
    void setColor(QColor color);
    void setVisible(bool visible);
    // Records the number only; the points change when fillFromTouchstone runs, which sets this
    // too.
    void setTouchstoneParameter(int value) { touchstoneParameter = value; }
    void setTouchstoneFilename(const QString &value) { touchstoneFilename = value; }
    void addMarker(TraceMarker *m);
    void removeMarker(TraceMarker *m);

signals:
    void cleared(Trace *t);
    void typeChanged(Trace *t);
    void dataAdded(Trace *t, Trace::Data d);
    void deleted(Trace *t);
    void visibilityChanged(Trace *t);
    void dataChanged();
    void nameChanged();
    void colorChanged(Trace *t);
    void markerAdded(TraceMarker *m);
    void markerRemoved(TraceMarker *m);

private:
    unsigned int index(double f);
    unsigned int mergePosition(double f);
    void removeAllPoints();

    // Strictly ascending in frequency with one point per frequency. addData keeps it so, and the
    // binary search depends on it.
    std::vector<Trace::Data> data;
    QString _name;
    QColor _color;
    Trace::LivedataType liveType;
    Trace::LiveParameter liveParam;
    // Decides whether a VSWR axis takes the trace, and whether the export dialog offers it on or
    // off the diagonal.
    bool reflection;
    bool visible;
    bool paused;
    bool touchstone;
    bool calibration;
    QString touchstoneFilename;
    unsigned int touchstoneParameter;
    // Not owned: removeMarker only takes the pointer out.
    std::set<TraceMarker *> markers;
    // Where the point after the last merged one belongs, if the next comes in ascending order.
    unsigned int nextMerge = 0;
};

Q_DECLARE_METATYPE(Trace::Data)
