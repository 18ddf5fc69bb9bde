/*
 * Turns VNA_VIRTUAL_* environment variables into instrument options. An unset variable keeps the
 * default from InstrumentOptions, while a set one must parse completely or std::runtime_error is
 * thrown. The shared settings are read first and then copied once per serial number, so the list
 * is returned whole or not at all; the preload code therefore attaches nothing when one value is
 * bad.
 */
#include "environment.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace VirtualInstrument {

namespace {

// Never returns, which the callers rely on: choice() would otherwise go on to dereference the end
// iterator.
[[noreturn]] void reject(const char *name, const std::string &value)
{
    throw std::runtime_error(std::string("unknown value \"") + value + "\" of " + name);
}

// Matches the whole value, case included; a variable set to an empty string is rejected, not
// treated as unset.
template <typename T>
T choice(const char *name, const std::map<std::string, T> &choices, T fallback)
{
    const char *value = std::getenv(name);
    if (!value) {
        return fallback;
    }
    const auto found = choices.find(value);
    if (found == choices.end()) {
        reject(name, value);
    }
    return found->second;
}

template <typename T> T number(const char *name, T fallback)
{
    const char *value = std::getenv(name);
    if (!value) {
        return fallback;
    }
    std::istringstream stream(value);
    T result{};
    // Extraction stops at the first character that does not fit, so reaching the end proves
    // nothing trails the number: "0.5" passes, "0.5x" is rejected.
    if (!(stream >> result) || !stream.eof()) {
        reject(name, value);
    }
    return result;
}

std::vector<std::string> serials()
{
    const char *value = std::getenv("VNA_VIRTUAL_SERIALS");
    if (!value) {
        return {InstrumentOptions().serial};
    }
    std::vector<std::string> result;
    std::istringstream stream(value);
    for (std::string serial; std::getline(stream, serial, ',');) {
        // Empty items are skipped: "A,,B" gives A and B, and an empty value gives no instruments.
        // Spaces stay part of a serial.
        if (!serial.empty()) {
            result.push_back(serial);
        }
    }
    return result;
}

Tone tone(const std::string &text)
{
    std::istringstream stream(text);
    Tone result{};
    char comma = 0;
    // "1e9,-30" reads as 1e9, the comma, then -30. A missing level, another separator, trailing
    // text or a frequency of zero or less is rejected.
    if (!(stream >> result.frequency >> comma >> result.level) || comma != ',' || !stream.eof() ||
        !(result.frequency > 0)) {
        reject("VNA_VIRTUAL_TONE", text);
    }
    return result;
}

std::vector<Tone> tones(const std::vector<Tone> &fallback)
{
    const char *value = std::getenv("VNA_VIRTUAL_TONE");
    if (!value) {
        return fallback;
    }
    std::vector<Tone> result;
    if (std::string(value) == "none") {
        return result;
    }
    std::istringstream stream(value);
    for (std::string text; std::getline(stream, text, ';');) {
        result.push_back(tone(text));
    }
    // Only an empty value gets here without a tone, since an empty item, as in "1e9,-30;;2e9,-40",
    // already fails in tone(). Having no signals takes an explicit "none".
    if (result.empty()) {
        reject("VNA_VIRTUAL_TONE", value);
    }
    return result;
}

}

std::vector<InstrumentOptions> instrumentsFromEnvironment()
{
    InstrumentOptions common;
    common.pacing = choice<Pacing>("VNA_VIRTUAL_SPEED",
                                   {{"ifbw", Pacing::IfBandwidth},
                                    {"usb", Pacing::FullSpeedUsb},
                                    {"unlimited", Pacing::Unlimited}},
                                   common.pacing);
    common.step = choice<FrequencyStep>("VNA_VIRTUAL_STEP",
                                        {{"exact", FrequencyStep::Exact},
                                         {"hertz", FrequencyStep::WholeHertz},
                                         {"float", FrequencyStep::SinglePrecision}},
                                        common.step);
    common.connection =
        choice<Connection>("VNA_VIRTUAL_CONNECTION",
                           {{"dut", Connection::deviceUnderTest()},
                            {"through", Connection::through()},
                            {"open", Connection::standards(Standard::Open, Standard::Open)},
                            {"short", Connection::standards(Standard::Short, Standard::Short)},
                            {"load", Connection::standards(Standard::Load, Standard::Load)}},
                           common.connection);
    common.noise = number<double>("VNA_VIRTUAL_NOISE", common.noise);
    common.seed = number<std::uint64_t>("VNA_VIRTUAL_SEED", common.seed);
    common.spectrum.tones = tones(common.spectrum.tones);
    std::vector<InstrumentOptions> result;
    // Instruments differ in their serial alone; even the noise seed is shared.
    for (const std::string &serial : serials()) {
        result.push_back(common);
        result.back().serial = serial;
    }
    return result;
}

std::string controlPathFromEnvironment()
{
    const char *value = std::getenv("VNA_VIRTUAL_CONTROL");
    // An empty value counts as unset, and the preload code then opens no control channel.
    return value ? value : "";
}

}
