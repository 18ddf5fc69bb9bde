/*
 * Turns Touchstone text into S-parameter datapoints sorted by frequency, and back into text.
 * Reading runs from FileText, which owns the bytes, through parseText(), which cuts lines and
 * strips comments, to DataLine, which parses numbers in place, and DataReader, which assembles
 * matrices that may span several lines. The views passed along this path point into the FileText
 * buffer, so it has to outlive the parsing. Writing goes through TextWriter to a sink, either a
 * plain file or a ReplacementFile. Interpolation and the frequency limits rely on the ascending
 * order that parsing and AddDatapoint() keep.
 */
#include "touchstone.h"

#include "replacementfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace {

using Datapoint = Touchstone::Datapoint;
using Format = Touchstone::Format;
using Unit = Touchstone::Unit;

// Carriage return counts as blank, so lines ending in CR LF lose the CR in trimmed(). The line
// feed is absent because parseText() has already split on it.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The result is a view into the argument and must not outlive it. A path ending in a slash gives
// an empty name.
std::string_view lastPathComponent(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct FileCloser
{
    // unique_ptr skips its deleter for a null pointer, so a failed fopen() does not reach
    // fclose().
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file's bytes, read straight into a buffer that is not cleared first: the size of a plain
// file is known, any other file grows the buffer as needed.
class FileText
{
public:
    explicit FileText(const std::string &filename)
    {
        File file(std::fopen(filename.c_str(), "rb"));
        if (!file) {
            throw std::runtime_error("Unable to open file");
        }
        struct stat status;
        const bool plain = fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode);
        // With the extra byte a file of 1000 bytes gets a capacity of 1001, so the first fread()
        // comes back short and ends the loop without doubling the buffer. Anything but a plain
        // file starts with 65536 bytes.
        grow(plain ? static_cast<std::size_t>(status.st_size) + 1 : 1 << 16);
        while (true) {
            length += std::fread(buffer.get() + length, 1, capacity - length, file.get());
            // A short count means end of file or a read error, which ferror() tells apart below. A
            // full buffer says nothing about the end, so reading goes on.
            if (length < capacity) {
                break;
            }
            grow(capacity * 2);
        }
        if (std::ferror(file.get())) {
            throw std::runtime_error("Unable to open file");
        }
    }

    // The view is valid only while this object lives.
    std::string_view text() const { return {buffer.get(), length}; }

private:
    // The old bytes are copied before the assignment to buffer frees them. On the first call
    // length is 0, so nothing is read from the null buffer.
    void grow(std::size_t size)
    {
        std::unique_ptr<char[]> larger(new char[size]);
        std::copy_n(buffer.get(), length, larger.get());
        buffer = std::move(larger);
        capacity = size;
    }

    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t length = 0;
};

// Accepts one digit from 1 to 9 between a lower-case s and p: "amp.s2p" gives 2, while "amp.s12p"
// fails on its third extension character and "amp.S2P" on its first.
unsigned int portsFromExtension(const std::string &filename)
{
    const auto name = lastPathComponent(filename);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        throw std::runtime_error("Invalid filename extension");
    }
    const auto extension = name.substr(dot + 1);
    if (extension.size() < 3 || extension[0] != 's' || extension[1] < '1' || extension[1] > '9' ||
        extension[2] != 'p') {
        throw std::runtime_error("Invalid filename extension");
    }
    return static_cast<unsigned int>(extension[1] - '0');
}

// The initial values stand for whatever the option line leaves out: a bare "#" means GHz and
// magnitude with angle.
struct Options
{
    double frequencyFactor = 1e9;
    Format format = Format::MagnitudeAngle;
};

std::vector<std::string> upperCaseTokens(std::string_view line)
{
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        std::string token;
        while (i < line.size() && !isBlank(line[i])) {
            // toupper() is undefined for negative values other than EOF, which a plain char can
            // hold for bytes above 127, hence the cast.
            token += static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
            ++i;
        }
        // Blanks at the end of the line lead to one last pass that finds no word.
        if (!token.empty()) {
            tokens.push_back(std::move(token));
        }
    }
    return tokens;
}

// The line starts with "#". Tokens joined to the "#" count as options too, so that "#MHZ" does
// not silently leave the frequencies in GHz.
Options parseOptionLine(std::string_view line)
{
    Options options;
    const auto tokens = upperCaseTokens(line.substr(1));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string &token = tokens[i];
        if (token == "HZ") {
            options.frequencyFactor = 1.0;
        } else if (token == "KHZ") {
            options.frequencyFactor = 1e3;
        } else if (token == "MHZ") {
            options.frequencyFactor = 1e6;
        } else if (token == "GHZ") {
            options.frequencyFactor = 1e9;
        } else if (token == "S") {
        } else if (token == "Y" || token == "Z" || token == "G" || token == "H") {
            throw std::runtime_error(token + " parameters not supported");
        } else if (token == "MA") {
            options.format = Format::MagnitudeAngle;
        } else if (token == "DB") {
            options.format = Format::DBAngle;
        } else if (token == "RI") {
            options.format = Format::RealImaginary;
        } else if (token == "R") {
            // An R with nothing behind it is accepted as it stands.
            if (i + 1 == tokens.size()) {
                break;
            }
            // std::stoi's own exceptions ("stoi") reach the caller for a token without a number.
            if (std::stoi(tokens[i + 1]) != 50) {
                throw std::runtime_error("Invalid reference impedance, only 50Ohm is supported");
            }
            // Ends the scan here, since the number would otherwise come up as the next token and
            // be refused as unexpected. Tokens behind it are not looked at.
            break;
        } else {
            throw std::runtime_error("Unexpected option in option line");
        }
    }
    return options;
}

// Angles are in degrees. For example, -20 dB at 90 degrees becomes exp(-2.3026) = 0.1 at pi/2, so
// about 0.1i.
std::complex<double> toValue(double a, double b, Format format)
{
    if (format == Format::RealImaginary) {
        return {a, b};
    }
    // 10^(a/20), as exp(a ln(10) / 20): several times faster than pow on large files.
    const double magnitude = format == Format::DBAngle ? std::exp(a * (M_LN10 / 20.0)) : a;
    const double angle = b / 180.0 * M_PI;
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}

std::runtime_error invalidData(unsigned int lineNumber)
{
    return std::runtime_error("Invalid data in line " + std::to_string(lineNumber));
}

// The numbers of one data line, read in place.
class DataLine
{
public:
    DataLine(std::string_view text, unsigned int lineNumber)
        : position(text.data()), end(text.data() + text.size()), line(lineNumber)
    {}

    // Also moves position to the next word. next() depends on that, as it reads the character
    // there without checking for the end.
    bool atEnd()
    {
        skipBlanks();
        return position == end;
    }

    // Call only when not atEnd().
    double next()
    {
        const char *start = position;
        // from_chars() takes a minus sign but no plus, so the plus is stepped over here. The check
        // inside keeps "+-5" from reading as -5 and a lone "+" from being read past its end.
        if (*start == '+') {
            ++start;
            if (start == end || *start == '-') {
                fail();
            }
        }
        double value;
        const auto [stop, error] = std::from_chars(start, end, value);
        // The number has to fill its whole word: "1.5x" stops at the x and fails. A value outside
        // the range of double arrives here as an error too.
        if (error != std::errc() || (stop != end && !isBlank(*stop))) {
            fail();
        }
        position = stop;
        return value;
    }

    // Counts on a pointer of its own and leaves position alone, so the line can still be read
    // afterwards.
    unsigned int remainingWords()
    {
        unsigned int words = 0;
        for (const char *p = position; p != end;) {
            while (p != end && isBlank(*p)) {
                ++p;
            }
            if (p == end) {
                break;
            }
            ++words;
            while (p != end && !isBlank(*p)) {
                ++p;
            }
        }
        return words;
    }

    [[noreturn]] void fail() const { throw invalidData(line); }

    unsigned int lineNumber() const { return line; }

private:
    void skipBlanks()
    {
        while (position != end && isBlank(*position)) {
            ++position;
        }
    }

    const char *position;
    const char *end;
    unsigned int line;
};

// Builds datapoints from the data lines of a file with a known port count.
class DataReader
{
public:
    explicit DataReader(unsigned int ports) : ports(ports), values(ports * ports) {}

    void setOptions(const Options &fileOptions) { options = fileOptions; }

    // False once the network data has ended (2-port noise parameters follow).
    bool read(DataLine &line)
    {
        // A line that ended early is taken for the end of a truncated file only if nothing follows.
        if (shortLine != 0) {
            throw invalidData(shortLine);
        }
        // Only the first line of a datapoint carries a frequency. open stays true across the
        // following lines until the matrix is full.
        if (!open) {
            const double frequency = line.next() * options.frequencyFactor;
            // from_chars() accepts "nan" and "inf", and a NaN frequency would break the ordering
            // that sorting and searching need.
            if (!std::isfinite(frequency)) {
                line.fail();
            }
            // Asked before current is touched, so a noise line leaves no datapoint half built.
            if (startsNoiseData(frequency, line)) {
                return false;
            }
            current.frequency = frequency;
            current.S.resize(values);
            filled = 0;
            open = true;
        }
        const unsigned int pairs = pairsOnLine();
        for (unsigned int i = 0; i < pairs; ++i) {
            if (line.atEnd()) {
                // The datapoint stays open and is not stored, so a truncated last one is dropped.
                // If another data line does arrive, the error names this line instead of that one.
                shortLine = line.lineNumber();
                return true;
            }
            const double a = line.next();
            if (line.atEnd()) {
                shortLine = line.lineNumber();
                return true;
            }
            const double b = line.next();
            current.S[filled++] = toValue(a, b, options.format);
        }
        // Until the matrix is full, a line must hold no more than its share: with six ports, a
        // fifth pair on the first line of a row is an error.
        if (filled == values) {
            complete();
        } else if (!line.atEnd()) {
            line.fail();
        }
        return true;
    }

    std::vector<Datapoint> takeDatapoints()
    {
        // The stable sort keeps datapoints of equal frequency in file order. The list is moved out
        // below, so this is the last call on a reader.
        if (!sorted) {
            std::stable_sort(
                datapoints.begin(), datapoints.end(),
                [](const Datapoint &a, const Datapoint &b) { return a.frequency < b.frequency; });
        }
        return std::move(datapoints);
    }

private:
    // The whole matrix on one line for one and two ports; from three ports on each row starts on
    // a line of its own, with at most four pairs per line.
    unsigned int pairsOnLine() const
    {
        if (ports <= 2) {
            return values;
        }
        // With six ports, filled = 6 is column 0 and allows four pairs; filled = 10 is column 4
        // and allows the remaining two.
        const unsigned int column = filled % ports;
        return std::min(4u, ports - column);
    }

    // Noise parameters are lines of five numbers whose frequency is not above the network data.
    bool startsNoiseData(double frequency, DataLine &line) const
    {
        // The frequency has been consumed already, so four words remain of the five. A network
        // line has eight left at this point, which keeps an out-of-order one from being taken for
        // noise data.
        return ports == 2 && !datapoints.empty() && frequency <= highestFrequency &&
               line.remainingWords() == 4;
    }

    void complete()
    {
        // The file lists S11, S21, S12, S22 but Datapoint is row by row, so the middle two change
        // places. write() applies the same exchange the other way.
        if (ports == 2) {
            std::swap(current.S[1], current.S[2]);
        }
        if (!datapoints.empty() && current.frequency < highestFrequency) {
            sorted = false;
        }
        highestFrequency = std::max(highestFrequency, current.frequency);
        // Copied, not moved, so current.S keeps its size and storage for the next datapoint.
        datapoints.push_back(current);
        open = false;
    }

    const unsigned int ports;
    const unsigned int values;
    Options options;
    std::vector<Datapoint> datapoints;
    Datapoint current;
    unsigned int filled = 0;
    bool open = false;
    unsigned int shortLine = 0;
    bool sorted = true;
    double highestFrequency = 0.0;
};

std::vector<Datapoint> parseText(std::string_view text, unsigned int ports)
{
    DataReader reader(ports);
    bool haveOptions = false;
    unsigned int lineNumber = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the number in an error message matches the
        // position in the file.
        ++lineNumber;
        const auto lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        // A last line without a line feed gives npos, and npos + 1 would wrap to 0, remove nothing
        // and repeat the loop forever.
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
        const auto comment = line.find('!');
        if (comment != std::string_view::npos) {
            line = line.substr(0, comment);
        }
        line = trimmed(line);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '#') {
            if (haveOptions) {
                throw std::runtime_error("Additional option line present");
            }
            reader.setOptions(parseOptionLine(line));
            haveOptions = true;
            continue;
        }
        // Together with the refusal of a second option line, this gives all data of a file one
        // unit and one format.
        if (!haveOptions) {
            throw std::runtime_error("First dataline before option line");
        }
        DataLine data(line, lineNumber);
        if (!reader.read(data)) {
            // Noise data ends the parsing; the lines behind it are not checked.
            break;
        }
    }
    return reader.takeDatapoints();
}

// Reverses the factors of parseOptionLine(): 2.4e9 Hz is written as 2.4 for GHz. The return behind
// the switch serves only values outside the enum.
double frequencyDivisor(Unit unit)
{
    switch (unit) {
    case Unit::Hz:
        return 1.0;
    case Unit::kHz:
        return 1e3;
    case Unit::MHz:
        return 1e6;
    case Unit::GHz:
        return 1e9;
    }
    return 1.0;
}

const char *unitName(Unit unit)
{
    switch (unit) {
    case Unit::Hz:
        return "HZ ";
    case Unit::kHz:
        return "KHZ ";
    case Unit::MHz:
        return "MHZ ";
    case Unit::GHz:
        return "GHZ ";
    }
    return "";
}

const char *formatName(Format format)
{
    switch (format) {
    case Format::DBAngle:
        return "DB ";
    case Format::MagnitudeAngle:
        return "MA ";
    case Format::RealImaginary:
        return "RI ";
    }
    return "";
}

// Collects the text in a buffer and hands it to the file in large blocks.
class TextWriter
{
public:
    // The sink is held by reference and must outlive the writer. There is no flush on destruction,
    // so the user has to end with flush() or lose the last block.
    explicit TextWriter(const std::function<void(std::string_view)> &sink) : sink(sink)
    {
        // Before an append the buffer is below blockSize, and a number adds at most 323 characters
        // (sign, 309 digits, point, 12 decimals), so the spare 512 avoid a reallocation.
        buffer.reserve(blockSize + 512);
    }

    void text(std::string_view part)
    {
        buffer.append(part);
        flushWhenFull();
    }

    void number(double value)
    {
        // Fixed notation of the largest double takes 309 digits before the point.
        char digits[400];
        const auto result =
            std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 12);
        buffer.append(digits, result.ptr);
        flushWhenFull();
    }

    void pair(std::complex<double> value, Format format)
    {
        // atan2() keeps the quadrant, so -1 gives 180 degrees and not 0.
        const double angle = std::atan2(value.imag(), value.real()) / M_PI * 180.0;
        switch (format) {
        case Format::DBAngle:
            // A value of zero is written as "-inf", which DataLine::next() reads and toValue()
            // turns back into zero.
            number(20.0 * std::log10(std::abs(value)));
            text(" ");
            number(angle);
            break;
        case Format::MagnitudeAngle:
            number(std::abs(value));
            text(" ");
            number(angle);
            break;
        case Format::RealImaginary:
            number(value.real());
            text(" ");
            number(value.imag());
            break;
        }
    }

    void flush()
    {
        sink(buffer);
        buffer.clear();
    }

private:
    static constexpr std::size_t blockSize = 1 << 20;

    void flushWhenFull()
    {
        if (buffer.size() >= blockSize) {
            flush();
        }
    }

    const std::function<void(std::string_view)> &sink;
    std::string buffer;
};

}

// The dot is searched in the last component only: "/a/b.c/plot.csv" with two ports is cut to 15 -
// 8 + 4 = 11 characters and becomes "/a/b.c/plot.s2p". A name without a dot just gains the
// extension.
std::string Touchstone::fileNameFor(std::string filename, unsigned int ports)
{
    const auto name = lastPathComponent(filename);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        filename.resize(filename.size() - name.size() + dot);
    }
    return filename + ".s" + std::to_string(ports) + "p";
}

Touchstone::Touchstone(unsigned int ports) : m_ports(ports)
{}

void Touchstone::AddDatapoint(Datapoint p)
{
    // Every datapoint must hold a full matrix, because write() and the reductions index it without
    // checking.
    if (p.S.size() != static_cast<std::size_t>(m_ports) * m_ports) {
        throw std::runtime_error("Invalid number of parameters");
    }
    // Inserting behind every datapoint of the same or a lower frequency keeps the set ascending;
    // a datapoint in order is a plain append.
    const auto place = std::upper_bound(
        m_datapoints.begin(), m_datapoints.end(), p.frequency,
        [](double frequency, const Datapoint &other) { return frequency < other.frequency; });
    m_datapoints.insert(place, std::move(p));
}

void Touchstone::toFile(std::string filename, Unit unit, Format format) const
{
    File file(std::fopen(fileNameFor(std::move(filename), m_ports).c_str(), "wb"));
    // A file that cannot be opened ends the call without a report; toFileChecked() is the variant
    // that throws.
    if (!file) {
        return;
    }
    write([&file](std::string_view block) { std::fwrite(block.data(), 1, block.size(), file.get()); },
          unit, format);
}

std::string Touchstone::toFileChecked(std::string filename, Unit unit, Format format) const
{
    const std::string name = fileNameFor(std::move(filename), m_ports);
    ReplacementFile file(name);
    write([&file](std::string_view block) { file.write(block); }, unit, format);
    file.finish();
    // Reached only if writing and finish() did not throw, so an exception on the way skips the
    // replacement.
    file.replace();
    return name;
}

void Touchstone::write(const Sink &sink, Unit unit, Format format) const
{
    TextWriter out(sink);
    out.text("# ");
    out.text(unitName(unit));
    out.text("S ");
    out.text(formatName(format));
    out.text("R 50\n");
    // The header just written reads, for example, "# GHZ S MA R 50".
    const double divisor = frequencyDivisor(unit);
    const unsigned int n = m_ports;
    for (const auto &p : m_datapoints) {
        out.number(p.frequency / divisor);
        out.text(" ");
        if (n == 1) {
            out.pair(p.S[0], format);
            out.text("\n");
        } else if (n == 2) {
            // The file order of two ports is S11, S21, S12, S22.
            for (const auto index : {0, 2, 1, 3}) {
                out.pair(p.S[index], format);
                out.text(index == 3 ? "\n" : " ");
            }
        } else {
            for (unsigned int row = 0; row < n; ++row) {
                for (unsigned int column = 0; column < n; ++column) {
                    out.pair(p.S[row * n + column], format);
                    out.text(column % 4 == 3 ? "\n" : " ");
                }
                // Starts each row on a new line, as pairsOnLine() expects. Six ports give lines of
                // four and two pairs; with eight, column 7 has already ended the line and another
                // line feed would leave an empty one.
                if (n % 4 != 0) {
                    out.text("\n");
                }
            }
        }
    }
    out.flush();
}

Touchstone Touchstone::fromFile(std::string filename)
{
    // Read before the extension is examined, so a missing file is reported as such even if its
    // name is invalid too.
    const FileText file(filename);
    Touchstone data(portsFromExtension(filename));
    data.m_datapoints = parseText(file.text(), data.m_ports);
    return data;
}

double Touchstone::minFreq() const
{
    return m_datapoints.empty() ? std::nan("") : m_datapoints.front().frequency;
}

double Touchstone::maxFreq() const
{
    return m_datapoints.empty() ? std::nan("") : m_datapoints.back().frequency;
}

Touchstone::Datapoint Touchstone::interpolate(double frequency) const
{
    if (m_datapoints.empty()) {
        throw std::runtime_error("Trying to interpolate empty touchstone data");
    }
    // Written so that a NaN frequency takes the first datapoint.
    if (!(frequency > m_datapoints.front().frequency)) {
        return m_datapoints.front();
    }
    if (frequency >= m_datapoints.back().frequency) {
        return m_datapoints.back();
    }
    // The two returns above leave a frequency strictly between first and last, so upper is neither
    // begin nor end and upper - 1 exists.
    const auto upper =
        std::lower_bound(m_datapoints.begin(), m_datapoints.end(), frequency,
                         [](const Datapoint &p, double f) { return p.frequency < f; });
    const auto &lower = *(upper - 1);
    // lower lies strictly below the frequency and upper at or above it, so the divisor is positive
    // even with duplicate frequencies. At 1.5 GHz between 1 and 3 GHz alpha is 0.25: three
    // quarters lower, one quarter upper, applied to the complex values.
    const double alpha = (frequency - lower.frequency) / (upper->frequency - lower.frequency);
    Datapoint result;
    result.frequency = frequency;
    result.S.reserve(lower.S.size());
    for (std::size_t i = 0; i < lower.S.size(); ++i) {
        result.S.push_back((1.0 - alpha) * lower.S[i] + alpha * upper->S[i]);
    }
    return result;
}

void Touchstone::reduceTo1Port(unsigned int port)
{
    if (port >= m_ports) {
        throw std::runtime_error("Invalid port number");
    }
    if (m_ports == 1) {
        return;
    }
    for (auto &p : m_datapoints) {
        // Picks the diagonal: port 2 of three is index 2 * 4 = 8, S33. The braces copy the value
        // before the assignment replaces the vector it comes from.
        p.S = {p.S[port * (m_ports + 1)]};
    }
    // Changed only after the loop, whose index still needs the old port count.
    m_ports = 1;
}

void Touchstone::reduceTo2Port(unsigned int port1, unsigned int port2)
{
    // Checked before anything changes, so a throw leaves the data as it was.
    if (port1 >= m_ports || port2 >= m_ports || port1 == port2) {
        throw std::runtime_error("Invalid port number");
    }
    const unsigned int n = m_ports;
    for (auto &p : m_datapoints) {
        // The order of the arguments counts: ports 2 and 0 of three take indices 8, 6, 2, 0,
        // making the old third port the new first. Swapping the two ports of a 2-port set works
        // the same way.
        p.S = {p.S[port1 * n + port1], p.S[port1 * n + port2], p.S[port2 * n + port1],
               p.S[port2 * n + port2]};
    }
    m_ports = 2;
}
