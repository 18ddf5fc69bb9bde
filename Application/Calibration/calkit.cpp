/*
 * Turns a kit's definition into reflection and transmission values at a frequency, and reads and
 * writes that definition as plain text. For each standard, toReflection picks either the
 * interpolated measurement or a formula over the coefficients. Measurement files are loaded on
 * demand into the ts_ members, which toReflection, minFreq and maxFreq share. An entry stays until
 * clearTouchstoneCache, an assignment or a failed load drops it, so a changed file name or port is
 * not noticed before that.
 */
#include "calkit.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

constexpr double referenceImpedance = 50.0;

// A pure reactance reflects everything and only turns the phase: 0 ohm gives -1, 50 ohm gives j,
// and a very large reactance comes close to 1.
std::complex<double> reactanceReflection(double reactance)
{
    const std::complex<double> impedance(0.0, reactance);
    return (impedance - referenceImpedance) / (impedance + referenceImpedance);
}

std::unique_ptr<Touchstone> readOnePort(const std::string &filename, int port)
{
    auto set = std::make_unique<Touchstone>(Touchstone::fromFile(filename));
    set->reduceTo1Port(static_cast<unsigned>(port));
    return set;
}

std::unique_ptr<Touchstone> readTwoPort(const std::string &filename, int port1, int port2)
{
    auto set = std::make_unique<Touchstone>(Touchstone::fromFile(filename));
    set->reduceTo2Port(static_cast<unsigned>(port1), static_cast<unsigned>(port2));
    return set;
}

// A file name fills the rest of its own line, so that names with blanks survive.
std::string readLine(std::istream &in)
{
    std::string line;
    // The preceding >> stops in front of the newline that ends its value. Without skipping that
    // newline, getline would return an empty name.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    std::getline(in, line);
    return line;
}

}

Calkit::Calkit(const Calkit &other)
{
    copyDefinition(other);
}

Calkit &Calkit::operator=(const Calkit &other)
{
    if (this != &other) {
        copyDefinition(other);
    }
    // fillTouchstoneCache loads only missing entries, so without this the target would go on using
    // data from its former files.
    clearTouchstoneCache();
    return *this;
}

// A new field has to be added here as well as in fileText and fromFile. One left out here keeps
// the target's old value on assignment and its default on copy construction.
void Calkit::copyDefinition(const Calkit &other)
{
    open_Z0 = other.open_Z0;
    open_delay = other.open_delay;
    open_loss = other.open_loss;
    open_C0 = other.open_C0;
    open_C1 = other.open_C1;
    open_C2 = other.open_C2;
    open_C3 = other.open_C3;
    short_Z0 = other.short_Z0;
    short_delay = other.short_delay;
    short_loss = other.short_loss;
    short_L0 = other.short_L0;
    short_L1 = other.short_L1;
    short_L2 = other.short_L2;
    short_L3 = other.short_L3;
    load_Z0 = other.load_Z0;
    through_Z0 = other.through_Z0;
    through_delay = other.through_delay;
    through_loss = other.through_loss;
    open_measurements = other.open_measurements;
    short_measurements = other.short_measurements;
    load_measurements = other.load_measurements;
    through_measurements = other.through_measurements;
    open_file = other.open_file;
    short_file = other.short_file;
    load_file = other.load_file;
    through_file = other.through_file;
    open_Sparam = other.open_Sparam;
    short_Sparam = other.short_Sparam;
    load_Sparam = other.load_Sparam;
    through_Sparam1 = other.through_Sparam1;
    through_Sparam2 = other.through_Sparam2;
}

Calkit::Reflection Calkit::toReflection(double frequency)
{
    // After this call every flagged standard has an entry, or an exception has left the method, so
    // the pointers below need no null check.
    fillTouchstoneCache();
    Reflection ref;
    if (load_measurements) {
        ref.Load = ts_load->interpolate(frequency).S[0];
    } else {
        // A load of 50 ohm gives 0 and one of 75 ohm gives 25 / 125 = 0.2, the same at every
        // frequency.
        ref.Load = (load_Z0 - referenceImpedance) / (load_Z0 + referenceImpedance);
    }
    ref.Open = open_measurements ? ts_open->interpolate(frequency).S[0] : modelOpen(frequency);
    ref.Short = short_measurements ? ts_short->interpolate(frequency).S[0] : modelShort(frequency);
    if (through_measurements) {
        const auto through = ts_through->interpolate(frequency);
        ref.ThroughS11 = through.S[0];
        ref.ThroughS12 = through.S[1];
        ref.ThroughS21 = through.S[2];
        ref.ThroughS22 = through.S[3];
    } else {
        // The modelled through is matched and reciprocal: S11 and S22 keep their initial 0, and
        // both directions get the same line term.
        ref.ThroughS12 = ref.ThroughS21 =
            offsetTerm(through_Z0, through_delay, through_loss, frequency);
    }
    return ref;
}

std::complex<double> Calkit::modelOpen(double f) const
{
    // C0 counts in 1e-15 F, the higher terms in 1e-27, 1e-36 and 1e-45 F per rising power of Hz.
    // With C0 = 50 alone, 1 GHz gives 50 fF and a reactance of about -3183 ohm.
    const double capacitance = open_C0 * 1e-15 + open_C1 * 1e-27 * f + open_C2 * 1e-36 * f * f +
                               open_C3 * 1e-45 * f * f * f;
    std::complex<double> open = 1.0;
    // No capacitance means an ideal open with reflection 1, where the formula would divide by
    // zero. The test is on the sum because the terms can cancel.
    if (capacitance != 0.0) {
        open = reactanceReflection(-1.0 / (2.0 * M_PI * f * capacitance));
    }
    return open * offsetTerm(open_Z0, open_delay, open_loss, f);
}

std::complex<double> Calkit::modelShort(double f) const
{
    // No special case is needed as in modelOpen: with all coefficients 0 the reactance is 0 ohm
    // and the reflection -1.
    const double inductance = short_L0 * 1e-12 + short_L1 * 1e-24 * f + short_L2 * 1e-33 * f * f +
                              short_L3 * 1e-42 * f * f * f;
    return reactanceReflection(2.0 * M_PI * f * inductance) *
           offsetTerm(short_Z0, short_delay, short_loss, f);
}

std::complex<double> Calkit::offsetTerm(double Z0, double delay, double loss, double frequency)
{
    const double lossFigure = loss * 1e9 * 4.3429 * delay * 1e-12 / Z0 * std::sqrt(frequency / 1e9);
    const double phase = -2.0 * M_PI * frequency * delay * 1e-12;
    return std::pow(10.0, -lossFigure / 10.0) *
           std::complex<double>(std::cos(phase), std::sin(phase));
}

// An entry left from a standard that is no longer flagged does not narrow the span.
std::vector<const Touchstone *> Calkit::measuredSets()
{
    fillTouchstoneCache();
    std::vector<const Touchstone *> sets;
    for (const auto &[measured, set] : {std::pair(open_measurements, ts_open.get()),
                                        std::pair(short_measurements, ts_short.get()),
                                        std::pair(load_measurements, ts_load.get()),
                                        std::pair(through_measurements, ts_through.get())}) {
        if (measured) {
            sets.push_back(set);
        }
    }
    return sets;
}

double Calkit::minFreq()
{
    // The smallest positive double, which is the result when nothing is measured. Sets that start
    // at 1 MHz and 10 MHz give 10 MHz, the first frequency both cover.
    double min = std::numeric_limits<double>::min();
    for (const auto *set : measuredSets()) {
        if (set->minFreq() > min) {
            min = set->minFreq();
        }
    }
    return min;
}

double Calkit::maxFreq()
{
    // Mirrors minFreq: sets that end at 3 GHz and 6 GHz give 3 GHz. If the sets do not overlap,
    // the result lies below minFreq.
    double max = std::numeric_limits<double>::max();
    for (const auto *set : measuredSets()) {
        if (set->maxFreq() < max) {
            max = set->maxFreq();
        }
    }
    return max;
}

// Flagging a standard after the cache was filled must still give it an entry. A failing file
// releases the whole cache, so that the next use reads every file again.
void Calkit::fillTouchstoneCache()
{
    try {
        if (open_measurements && !ts_open) {
            ts_open = readOnePort(open_file, open_Sparam);
        }
        if (short_measurements && !ts_short) {
            ts_short = readOnePort(short_file, short_Sparam);
        }
        if (load_measurements && !ts_load) {
            ts_load = readOnePort(load_file, load_Sparam);
        }
        if (through_measurements && !ts_through) {
            ts_through = readTwoPort(through_file, through_Sparam1, through_Sparam2);
        }
    } catch (...) {
        clearTouchstoneCache();
        throw;
    }
}

void Calkit::clearTouchstoneCache()
{
    ts_open.reset();
    ts_short.reset();
    ts_load.reset();
    ts_through.reset();
}

WholeFilesResult Calkit::toFile(std::string filename) const
{
    return writeWholeFile(filename, fileText());
}

// The lines carry no names, so fromFile has to read them in exactly this order. File entries
// follow only for flagged standards; the file name of an unflagged one is not stored.
std::string Calkit::fileText() const
{
    std::ostringstream file;
    file << std::fixed << std::setprecision(12);
    for (bool measured :
         {open_measurements, short_measurements, load_measurements, through_measurements}) {
        file << (measured ? 1 : 0) << '\n';
    }
    for (double value : {open_Z0, open_delay, open_loss, open_C0, open_C1, open_C2, open_C3,
                         short_Z0, short_delay, short_loss, short_L0, short_L1, short_L2, short_L3,
                         load_Z0, through_Z0, through_delay, through_loss}) {
        file << value << '\n';
    }
    if (open_measurements) {
        file << open_file << '\n' << open_Sparam << '\n';
    }
    if (short_measurements) {
        file << short_file << '\n' << short_Sparam << '\n';
    }
    if (load_measurements) {
        file << load_file << '\n' << load_Sparam << '\n';
    }
    if (through_measurements) {
        file << through_file << '\n' << through_Sparam1 << '\n' << through_Sparam2 << '\n';
    }
    return file.str();
}

// Nothing is validated: a value that does not read stops the stream, so it becomes 0 and every
// later value keeps its default.
Calkit Calkit::fromFile(std::string filename)
{
    std::ifstream file(filename);
    if (!file.is_open()) {
        throw std::runtime_error("Unable to open file");
    }
    Calkit kit;
    for (bool *flag : {&kit.open_measurements, &kit.short_measurements, &kit.load_measurements,
                       &kit.through_measurements}) {
        file >> *flag;
    }
    for (double *value :
         {&kit.open_Z0, &kit.open_delay, &kit.open_loss, &kit.open_C0, &kit.open_C1, &kit.open_C2,
          &kit.open_C3, &kit.short_Z0, &kit.short_delay, &kit.short_loss, &kit.short_L0,
          &kit.short_L1, &kit.short_L2, &kit.short_L3, &kit.load_Z0, &kit.through_Z0,
          &kit.through_delay, &kit.through_loss}) {
        file >> *value;
    }
    if (kit.open_measurements) {
        kit.open_file = readLine(file);
        file >> kit.open_Sparam;
    }
    if (kit.short_measurements) {
        kit.short_file = readLine(file);
        file >> kit.short_Sparam;
    }
    if (kit.load_measurements) {
        kit.load_file = readLine(file);
        file >> kit.load_Sparam;
    }
    if (kit.through_measurements) {
        kit.through_file = readLine(file);
        file >> kit.through_Sparam1 >> kit.through_Sparam2;
    }
    return kit;
}
