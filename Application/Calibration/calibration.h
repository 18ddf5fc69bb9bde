#pragma once

#include "Calibration/calkit.h"
#include "Communication/Protocol.hpp"

#include <QDateTime>
#include <QString>
#include <complex>
#include <iosfwd>
#include <map>
#include <tuple>
#include <vector>

class Trace;

// The user calibration of the network analyzer: the raw sweeps of the standards, the error terms
// built from them, the correction of measured points and the calibration file.
class Calibration
{
public:
    enum class Type
    {
        Port1SOL = 0,
        Port2SOL = 1,
        FullSOLT = 2,
        None = 3,
    };

    // The values order the map of sweeps and thereby the order of the sections in a saved file.
    enum class Measurement
    {
        Port1Open = 0,
        Port1Short = 1,
        Port1Load = 2,
        Port2Open = 3,
        Port2Short = 4,
        Port2Load = 5,
        Isolation = 6,
        Through = 7,
    };

    // Result of comparing a planned sweep with the calibration points. Interpolate means at least
    // one sweep frequency is not near a calibration point; Extrapolate means the sweep leaves the
    // calibrated span.
    enum class InterpolationType
    {
        Unchanged = 0,
        Exact = 1,
        Interpolate = 2,
        Extrapolate = 3,
        NoCalibration = 4,
    };

    struct MeasurementData
    {
        QDateTime timestamp;
        std::vector<Protocol::Datapoint> datapoints;
    };

    // The twelve error terms at one frequency.
    struct Point
    {
        double frequency = 0.0;
        // fe00, fe11 and fe10e01 are solved from port 1's standards, and re33, re22 and re23e32
        // from port 2's. The through gives fe22, fe10e32, re11 and re23e01, the isolation sweep
        // fe30 and re03. A complex value starts at zero, and the solvers rely on that for terms
        // they do not set.
        std::complex<double> fe00;
        std::complex<double> fe11;
        std::complex<double> fe10e01;
        std::complex<double> fe10e32;
        std::complex<double> fe22;
        std::complex<double> fe30;
        std::complex<double> re33;
        std::complex<double> re11;
        std::complex<double> re23e32;
        std::complex<double> re23e01;
        std::complex<double> re22;
        std::complex<double> re03;
    };

    struct MeasurementInfo
    {
        QString name;
        QString prerequisites;
        double fmin = 0.0;
        double fmax = 0.0;
        unsigned int points = 0;
        QDateTime timestamp;
    };

    Calibration();

    void clearMeasurement(Measurement m);
    void addMeasurement(Measurement m, Protocol::Datapoint &d);

    bool calculationPossible(Type t);
    // The standards that type t needs and that were measured on another sweep than most of them
    // (on a tie, than the first in the dialog's row order), in that order. Empty when one of
    // them has not been measured at all, or when all share their frequencies.
    std::vector<Measurement> measurementsOnOtherSweep(Type t) const;
    bool constructErrorTerms(Type t);
    void resetErrorTerms();
    Type getType() const { return type; }

    void correctMeasurement(Protocol::Datapoint &d);
    InterpolationType getInterpolation(Protocol::SweepSettings settings);
    // The caller owns the traces.
    std::vector<Trace *> getErrorTermTraces();

    bool saveToFile(QString filename);
    bool openFromFile(QString filename);

    // Edits made through this reference do not rebuild the error terms.
    Calkit &getCalibrationKit() { return kit; }
    void setCalibrationKit(const Calkit &kit);

    static std::vector<Type> Types();
    static std::vector<Measurement> Measurements(Type t);
    static QString MeasurementToString(Measurement m);
    static QString TypeToString(Type t);
    // For display only; the data of an unmeasured standard is reported as zero points.
    MeasurementInfo getMeasurementInfo(Measurement m);

    friend std::ostream &operator<<(std::ostream &os, const Calibration &c);
    friend std::istream &operator>>(std::istream &in, Calibration &c);

private:
    using OnePortTerms =
        std::tuple<std::complex<double>, std::complex<double>, std::complex<double>>;

    bool SanityCheckSamples(const std::vector<Measurement> &requiredMeasurements);
    static std::vector<Measurement> requiredMeasurements(Type t);
    void requireSamples(const std::vector<Measurement> &required);
    static OnePortTerms computeSOL(std::complex<double> s_m, std::complex<double> o_m,
                                   std::complex<double> l_m, std::complex<double> s_c,
                                   std::complex<double> o_c, std::complex<double> l_c);
    // Which standards, S-parameter and terms make up the one-port solution of a port.
    struct PortStandards;
    static const PortStandards port1Standards;
    static const PortStandards port2Standards;
    void solvePort(Point &p, const PortStandards &port, size_t i, const Calkit::Reflection &actual);
    std::vector<Point> constructOnePortSOL(Type t, const PortStandards &port);
    std::vector<Point> constructPort1SOL();
    std::vector<Point> constructPort2SOL();
    std::vector<Point> construct12TermPoints();
    static void requireFiniteTerms(const std::vector<Point> &terms);
    static void requireDivisibleTerms(const std::vector<Point> &terms);
    Point getCalibrationPoint(const Protocol::Datapoint &d) const;
    void readMeasurement(std::istream &in, Measurement m, const std::string &name);

    Type type;
    std::map<Measurement, MeasurementData> measurements;
    // Span of the last set of sweeps that passed SanityCheckSamples, which need not be the span of
    // the terms in force.
    double minFreq;
    double maxFreq;
    // Ascending by frequency for the binary searches, and non-empty exactly while type is not
    // None.
    std::vector<Point> points;
    Calkit kit;
};
