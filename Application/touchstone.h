#pragma once

#include <complex>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// An N-port S-parameter data set against a 50 ohm reference, ascending by frequency, with the
// reader and writer of version 1 Touchstone files.
class Touchstone
{
public:
    enum class Unit
    {
        Hz = 0,
        kHz = 1,
        MHz = 2,
        GHz = 3,
    };

    enum class Format
    {
        DBAngle = 0,
        MagnitudeAngle = 1,
        RealImaginary = 2,
    };

    struct Datapoint
    {
        double frequency = 0.0;
        // Row by row: value i * ports + j is S of row i + 1 and column j + 1.
        std::vector<std::complex<double>> S;
    };

    explicit Touchstone(unsigned int ports);

    void AddDatapoint(Datapoint p);
    void toFile(std::string filename, Unit unit, Format format) const;
    // As toFile, but the file is complete or untouched: a file that cannot be written throws
    // std::runtime_error naming it. Returns the name written, with the extension for the ports.
    std::string toFileChecked(std::string filename, Unit unit, Format format) const;
    static Touchstone fromFile(std::string filename);
    // The name the writers use for a chosen one: its extension, if any, replaced by the ports'.
    static std::string fileNameFor(std::string filename, unsigned int ports);
    double minFreq() const;
    double maxFreq() const;
    unsigned int points() const { return static_cast<unsigned int>(m_datapoints.size()); }
    Datapoint point(int index) const { return m_datapoints.at(index); }
    Datapoint interpolate(double frequency) const;
    // Keep only the given zero-based ports.
    void reduceTo1Port(unsigned int port);
    void reduceTo2Port(unsigned int port1, unsigned int port2);
    unsigned int ports() const { return m_ports; }

private:
    // Takes the written text block by block.
    using Sink = std::function<void(std::string_view)>;

    void write(const Sink &sink, Unit unit, Format format) const;

    unsigned int m_ports;
    std::vector<Datapoint> m_datapoints;
};
