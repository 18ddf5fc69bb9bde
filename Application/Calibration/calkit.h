#pragma once

#include "Calibration/wholefile.h"
#include "touchstone.h"

#include <complex>
#include <memory>
#include <string>
#include <vector>

// The four standards of a calibration kit, each described by model coefficients or by a
// Touchstone measurement file. The coefficients are edited directly by the kit editor.
class Calkit
{
public:
    // Actual values of every standard at one frequency, against 50 ohm.
    struct Reflection
    {
        std::complex<double> Open;
        std::complex<double> Short;
        std::complex<double> Load;
        std::complex<double> ThroughS11;
        std::complex<double> ThroughS12;
        std::complex<double> ThroughS21;
        std::complex<double> ThroughS22;
    };

    Calkit() = default;
    // Copies never share the cache: the target reads its measurement files again on next use.
    Calkit(const Calkit &other);
    Calkit &operator=(const Calkit &other);

    Reflection toReflection(double frequency);
    // The span in which every measured standard has data.
    double minFreq();
    double maxFreq();

    // Names the file when it could not be written completely, and where an earlier kit is kept
    // when it could not be put back.
    WholeFilesResult toFile(std::string filename) const;
    // What toFile writes.
    std::string fileText() const;
    static Calkit fromFile(std::string filename);

    void clearTouchstoneCache();
    // Opens the kit editor on this kit, without waiting for it (defined with the editor).
    void edit();

    double open_Z0 = 50.0;
    double open_delay = 0.0;
    double open_loss = 0.0;
    double open_C0 = 0.0;
    double open_C1 = 0.0;
    double open_C2 = 0.0;
    double open_C3 = 0.0;
    double short_Z0 = 50.0;
    double short_delay = 0.0;
    double short_loss = 0.0;
    double short_L0 = 0.0;
    double short_L1 = 0.0;
    double short_L2 = 0.0;
    double short_L3 = 0.0;
    double load_Z0 = 50.0;
    double through_Z0 = 50.0;
    double through_delay = 0.0;
    double through_loss = 0.0;
    bool open_measurements = false;
    bool short_measurements = false;
    bool load_measurements = false;
    bool through_measurements = false;
    std::string open_file;
    std::string short_file;
    std::string load_file;
    std::string through_file;
    int open_Sparam = 0;
    int short_Sparam = 0;
    int load_Sparam = 0;
    int through_Sparam1 = 0;
    int through_Sparam2 = 1;

private:
    void copyDefinition(const Calkit &other);
    void fillTouchstoneCache();
    std::vector<const Touchstone *> measuredSets();
    static std::complex<double> offsetTerm(double Z0, double delay, double loss, double frequency);
    std::complex<double> modelOpen(double frequency) const;
    std::complex<double> modelShort(double frequency) const;

    std::unique_ptr<Touchstone> ts_open;
    std::unique_ptr<Touchstone> ts_short;
    std::unique_ptr<Touchstone> ts_load;
    std::unique_ptr<Touchstone> ts_through;
};
