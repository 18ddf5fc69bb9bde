/*
 * Checks the wire protocol from both ends: packets turned into frames by EncodePacket, and byte
 * streams turned back into packets by DecodeBuffer. Expected bytes come from a second source,
 * either literal hex or a payload table wrapped by frameOf, so an error that encoder and decoder
 * share still shows. A frame is the start byte 0x5A, a 16-bit length of the whole frame, a type
 * byte, the payload and a 32-bit checksum, with numbers stored low byte first. The decoder tests
 * look at the returned number of bytes to discard, at the reported type and at the record, since a
 * receiver depends on the three together. Slots ending in _data supply the rows for the slot of
 * the same name.
 */
#include "Communication/Protocol.hpp"
#include "Communication/decoder.h"
#include "Communication/encoder.h"
#include "testmain.h"

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

using Protocol::PacketInfo;
using Protocol::PacketType;

// Test columns travel through QVariant, which needs these types to be known to Qt's meta-type
// system. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(Protocol::PacketInfo)
Q_DECLARE_METATYPE(Protocol::PacketType)

namespace QTest {
// Lets a failing QCOMPARE of two byte vectors print both as hex pairs separated by spaces.
template <> char *toString(const std::vector<uint8_t> &bytes)
{
    // Qt Test frees the returned string with delete[], so it must be a heap copy. The QByteArray
    // holding the hex text is a temporary that is gone once the statement ends.
    return qstrdup(QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size())
                       .toHex(' ')
                       .constData());
}
}

namespace Protocol {
// Placed in the namespace of PacketType so that argument-dependent lookup finds it from inside
// QCOMPARE. A failure then shows the numeric type, which is the value of the frame's fourth byte.
char *toString(PacketType type)
{
    return QTest::toString(static_cast<int>(type));
}
}

namespace {

using Bytes = std::vector<uint8_t>;

// QByteArray::fromHex skips characters that are not hex digits, so a typing error in a literal
// shortens the result instead of failing here.
Bytes fromHex(const char *hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

// Builds an expected payload from the byte table: each field written at its own offset.
class Payload
{
public:
    explicit Payload(int size) : bytes(size, 0) {}
    // Writes the low `size` bytes of value, lowest first. Negative numbers are passed cast to
    // uint64_t and cut to the field width: -1000 in two bytes is 0xFC18, stored as 18 FC. An
    // offset outside the payload makes at() throw, so a wrong table cannot write past the end.
    Payload &le(int offset, int size, uint64_t value)
    {
        for (int i = 0; i < size; i++) {
            bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
        }
        return *this;
    }
    // Copies the bit pattern of the float into an integer and writes that through le, which fixes
    // the byte order whatever the host uses.
    Payload &f32(int offset, float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        return le(offset, 4, word);
    }
    // ORs into the byte, so several calls can fill one flag byte: bits 0, 2, 3 and 5 together give
    // 1 + 4 + 8 + 32 = 0x2D. The value is not masked to a field width; one that is too wide would
    // run into the neighbouring bits.
    Payload &bits(int offset, int bit, uint8_t value)
    {
        bytes.at(offset) |= static_cast<uint8_t>(value << bit);
        return *this;
    }
    // Public so that a chain of writes can end in .bytes. Offsets that no call touches keep the 0
    // from the constructor, which is what a field left unset in packetOf must encode to.
    Bytes bytes;
};

// Starting point for the packets built here. Clearing the whole object gives members that a test
// does not set a known value of 0, matching the zero fill of Payload.
PacketInfo packetOf(PacketType type)
{
    PacketInfo p;
    std::memset(&p, 0, sizeof(p));
    p.type = type;
    return p;
}

// A frame with a good checksum around any payload, in a buffer of exactly its size.
Bytes frameOf(uint8_t type, const Bytes &payload)
{
    // The length counts the whole frame: 4 bytes of header and 4 of checksum besides the payload.
    // A generator record of 11 bytes gives 19, so its frame starts 5A 13 00.
    const uint16_t length = payload.size() + 8;
    Bytes frame{0x5A, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), type};
    frame.insert(frame.end(), payload.begin(), payload.end());
    // Computed before the checksum is appended, so it covers the start byte, length, type and
    // payload, but not itself.
    const uint32_t crc = Protocol::CRC32(0, frame.data(), frame.size());
    for (int i = 0; i < 4; i++) {
        frame.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    }
    return frame;
}

// The buffer is far larger than the biggest frame used here, 268 bytes for a firmware packet, so
// lack of room plays no part. A refused packet, reported as length 0, gives an empty vector.
Bytes encode(const PacketInfo &packet)
{
    uint8_t buffer[1024];
    const uint16_t length = Protocol::EncodePacket(packet, buffer, sizeof(buffer));
    return Bytes(buffer, buffer + length);
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Feeds a stream to the decoder the way the receiver does: discard what it says, call again
// until it returns 0. Returns the decoded types; `rest` is what stays in the buffer.
QVector<PacketType> drain(Bytes stream, Bytes *rest = nullptr)
{
    QVector<PacketType> types;
    for (;;) {
        // Each round decodes from a fresh copy that holds just the remaining bytes, so nothing
        // beyond them in the stream's own storage can pass for input.
        Bytes exact(stream);
        PacketInfo info;
        // `info` is not initialised, so the check of its type below relies on DecodeBuffer setting
        // the type on each call, also when it finds no frame.
        const uint16_t used = Protocol::DecodeBuffer(exact.data(), exact.size(), &info);
        // Must come before the erase below, where an iterator past the end would be undefined
        // behaviour. qFatal is used because QCOMPARE and QVERIFY return without a value on
        // failure, which this function's return type does not permit.
        if (used > stream.size()) {
            qFatal("DecodeBuffer discards more than it was given");
        }
        if (info.type != PacketType::None) {
            types.append(info.type);
        }
        // Zero means that the decoder wants more data. Any other value shortens the stream, so the
        // loop ends.
        if (used == 0) {
            break;
        }
        stream.erase(stream.begin(), stream.begin() + used);
    }
    if (rest) {
        *rest = stream;
    }
    return types;
}

// The overloads of fields turn a record into a tuple of copied values, so == compares member by
// member and padding has no influence. Floats are compared exactly, which suits values that should
// survive bit for bit; a NaN would compare unequal to itself. A member added to a record must be
// added to its overload too, or the round-trip tests will not notice its loss.
auto fields(const Protocol::Datapoint &d)
{
    return std::make_tuple(d.real_S11, d.imag_S11, d.real_S21, d.imag_S21, d.real_S12, d.imag_S12,
                           d.real_S22, d.imag_S22, d.frequency, d.pointNum);
}
auto fields(const Protocol::SweepSettings &d)
{
    return std::make_tuple(d.f_start, d.f_stop, d.points, d.if_bandwidth, d.cdbm_excitation,
                           d.excitePort1, d.excitePort2, d.suppressPeaks);
}
auto fields(const Protocol::ReferenceSettings &d)
{
    return std::make_tuple(d.ExtRefOuputFreq, d.AutomaticSwitch, d.UseExternalRef);
}
auto fields(const Protocol::GeneratorSettings &d)
{
    return std::make_tuple(d.frequency, d.cdbm_level, d.activePort);
}
// The temperatures are a nested struct, so they are listed one by one to become part of the
// comparison.
auto fields(const Protocol::DeviceInfo &d)
{
    return std::make_tuple(d.FW_major, d.FW_minor, d.HW_Revision, d.extRefAvailable, d.extRefInUse,
                           d.FPGA_configured, d.source_locked, d.LO1_locked, d.ADC_overload,
                           d.temperatures.source, d.temperatures.LO1, d.temperatures.MCU);
}
auto fields(const Protocol::ManualStatus &d)
{
    return std::make_tuple(d.port1min, d.port1max, d.port2min, d.port2max, d.refmin, d.refmax,
                           d.port1real, d.port1imag, d.port2real, d.port2imag, d.refreal, d.refimag,
                           d.temp_source, d.temp_LO, d.source_locked, d.LO_locked);
}
auto fields(const Protocol::ManualControl &d)
{
    return std::make_tuple(d.SourceHighCE, d.SourceHighRFEN, d.SourceHighPower, d.SourceHighLowpass,
                           d.SourceHighFrequency, d.SourceLowEN, d.SourceLowPower,
                           d.SourceLowFrequency, d.attenuator, d.SourceHighband, d.AmplifierEN,
                           d.PortSwitch, d.LO1CE, d.LO1RFEN, d.LO1Frequency, d.LO2EN,
                           d.LO2Frequency, d.Port1EN, d.Port2EN, d.RefEN, d.Samples, d.WindowType);
}
auto fields(const Protocol::SpectrumAnalyzerSettings &d)
{
    return std::make_tuple(d.f_start, d.f_stop, d.RBW, d.pointNum, d.WindowType, d.SignalID,
                           d.Detector);
}
auto fields(const Protocol::SpectrumAnalyzerResult &d)
{
    return std::make_tuple(d.port1, d.port2, d.frequency, d.pointNum);
}
auto fields(const Protocol::DeviceLimits &d)
{
    return std::make_tuple(d.minFreq, d.maxFreq, d.minIFBW, d.maxIFBW, d.maxPoints, d.cdbm_min,
                           d.cdbm_max, d.minRBW, d.maxRBW);
}
// The data is an array, which a tuple built by make_tuple would hold as a pointer, so the contents
// are compared with memcmp. sizeof yields the full array size because `data` is an array member.
bool same(const Protocol::FirmwarePacket &a, const Protocol::FirmwarePacket &b)
{
    return a.address == b.address && std::memcmp(a.data, b.data, sizeof(a.data)) == 0;
}

// Selects the record by the type of `a` alone; callers that care about the type of `b` compare it
// separately. This allows a check that the datapoint in `b` is unchanged even though its type was
// reset to None.
bool samePayload(const PacketInfo &a, const PacketInfo &b)
{
    switch (a.type) {
    case PacketType::Datapoint:
        return fields(a.datapoint) == fields(b.datapoint);
    case PacketType::SweepSettings:
        return fields(a.settings) == fields(b.settings);
    case PacketType::Status:
        return fields(a.status) == fields(b.status);
    case PacketType::ManualControl:
        return fields(a.manual) == fields(b.manual);
    case PacketType::DeviceInfo:
        return fields(a.info) == fields(b.info);
    case PacketType::FirmwarePacket:
        return same(a.firmware, b.firmware);
    case PacketType::Reference:
        return fields(a.reference) == fields(b.reference);
    case PacketType::Generator:
        return fields(a.generator) == fields(b.generator);
    case PacketType::SpectrumAnalyzerSettings:
        return fields(a.spectrumSettings) == fields(b.spectrumSettings);
    case PacketType::SpectrumAnalyzerResult:
        return fields(a.spectrumResult) == fields(b.spectrumResult);
    case PacketType::DeviceLimits:
        return fields(a.limits) == fields(b.limits);
    // For packets without a record. A new packet type that carries one needs its own case above,
    // otherwise its contents are never compared.
    default:
        return true;
    }
}

// Eight different floats, so that two swapped fields show up. The frequency 6000000123 lies above
// 2^32 and the point number 4500 above 255, which exposes a value cut to 32 or 8 bits.
PacketInfo sampleDatapoint()
{
    auto p = packetOf(PacketType::Datapoint);
    p.datapoint = {1.5f, -2.25f, 0.125f, -0.5f, 3.0f, -4.75f, 1e-3f, -7.0f, 6000000123ULL, 4500};
    return p;
}

PacketInfo referencePacket(uint32_t outputFreq, bool automatic, bool external)
{
    auto p = packetOf(PacketType::Reference);
    p.reference.ExtRefOuputFreq = outputFreq;
    p.reference.AutomaticSwitch = automatic;
    p.reference.UseExternalRef = external;
    return p;
}

// The level is in hundredths of a dBm: -1000 stands for -10 dBm.
PacketInfo generatorPacket(uint64_t frequency, int16_t level, uint8_t port)
{
    auto p = packetOf(PacketType::Generator);
    p.generator.frequency = frequency;
    p.generator.cdbm_level = level;
    p.generator.activePort = port;
    return p;
}

PacketInfo manualControl(uint8_t attenuator, bool highband, bool amplifier)
{
    auto p = packetOf(PacketType::ManualControl);
    p.manual.attenuator = attenuator;
    p.manual.SourceHighband = highband;
    p.manual.AmplifierEN = amplifier;
    return p;
}

}

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a test
// itself; it runs before its namesake, which is then called once for each row.
class TestProtocol : public QObject
{
    Q_OBJECT
private slots:
    void checksumIsTheStandardCrc32();
    void checksumEqualsTheBitwiseDefinition();
    void byteExamples_data();
    void byteExamples();
    void recordsRoundTripWithTheirWireLayout_data();
    void recordsRoundTripWithTheirWireLayout();
    void encodesNoneAsAnEmptyFrame();
    void encodePacketNeedsRoomForTheWholeFrame_data();
    void encodePacketNeedsRoomForTheWholeFrame();
    void bitFieldSplitsAcrossBytes();
    void splitBitFieldWithoutRoomKeepsItsLowBits();
    void encoderRefusesWhatDoesNotFit();
    void manualControlClosesTheAttenuatorByte_data();
    void manualControlClosesTheAttenuatorByte();
    void flagBytes_data();
    void flagBytes();
    void emptyBufferDiscardsNothing();
    void garbageWithoutStartByteIsDiscarded();
    void garbageBeforeAFrameIsDiscardedWithIt();
    void lengthBelowTheSmallestFrameIsAFalseStart_data();
    void lengthBelowTheSmallestFrameIsAFalseStart();
    void incompleteFrameWaitsForTheRest();
    void incompleteFrameBehindGarbageKeepsItsStart();
    void corruptedFrameIsSkippedByOneByte();
    void streamWithFalseStartsAndCorruptionYieldsTheGoodFrames();
    void frameShorterThanItsRecordIsAFalseStart_data();
    void frameShorterThanItsRecordIsAFalseStart();
    void frameLongerThanItsRecordIsDecoded();
    void framesWithoutRecordLeaveTheUnionUntouched_data();
    void framesWithoutRecordLeaveTheUnionUntouched();
};

// 0xCBF43926 is the well-known check value of CRC-32 for the text "123456789". The second
// comparison splits the text into 4 and 5 bytes and passes the first result on as the start value,
// so CRC32 has to support continuation. The third requires that no input leaves the start value 0
// as it is.
void TestProtocol::checksumIsTheStandardCrc32()
{
    const char text[] = "123456789";
    QCOMPARE(Protocol::CRC32(0, text, 9), 0xCBF43926u);
    QCOMPARE(Protocol::CRC32(Protocol::CRC32(0, text, 4), text + 4, 5), 0xCBF43926u);
    QCOMPARE(Protocol::CRC32(0, text, 0), 0u);
}

namespace {

// The definition, one bit at a time: reflected polynomial, register preset to all ones, result
// inverted.
uint32_t bitwiseCrc32(uint32_t crc, const uint8_t *data, std::size_t len)
{
    // Undoes the inversion at the end of an earlier call, so a previous result can be passed in to
    // continue it. A start value of 0 becomes the all-ones preset.
    crc = ~crc;
    for (std::size_t i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            // The lowest bit leaves the register first. The polynomial is applied when that bit
            // was 1, after the shift.
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

}

void TestProtocol::checksumEqualsTheBitwiseDefinition()
{
    // A fixed seed makes a failing run repeatable.
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    for (int frame = 0; frame < 2000; frame++) {
        // The 3 extra bytes leave room for the largest start offset below: with offset 3 and a
        // length of size - 3, the last byte read is still the last of the vector. Lengths from 0
        // to 300 include the empty input and ones that are not multiples of four.
        std::vector<uint8_t> bytes(std::size_t(length(random)) + 3);
        for (auto &b : bytes) {
            b = uint8_t(byte(random));
        }
        // Odd rounds start from an arbitrary value, as a continued checksum would; even rounds
        // start from 0, as a new one.
        const uint32_t start = frame % 2 ? uint32_t(random()) : 0;
        // Also from an address that is not aligned to four bytes.
        const std::size_t offset = std::size_t(frame % 4);
        const uint8_t *data = bytes.data() + offset;
        const auto len = uint32_t(bytes.size() - 3);
        QCOMPARE(Protocol::CRC32(start, data, len), bitwiseCrc32(start, data, len));
    }
}

// Complete frames as literals, checksum included, so they depend on neither frameOf nor Payload.
// In the first Reference row, 0D 00 is the length 5 + 8 = 13, 0B the type, 80 96 98 00 the number
// 10000000 and 01 the flag for automatic switching; the last four bytes are the checksum.
void TestProtocol::byteExamples_data()
{
    QTest::addColumn<PacketInfo>("packet");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("RequestDeviceLimits")
        << packetOf(PacketType::RequestDeviceLimits) << QByteArray("5A08000FF37C581B");
    QTest::newRow("Reference 10 MHz out, automatic")
        << referencePacket(10000000, true, false) << QByteArray("5A0D000B809698000160ED7D5D");
    QTest::newRow("Reference off, external")
        << referencePacket(0, false, true) << QByteArray("5A0D000B0000000002785BB91E");
    QTest::newRow("Generator 1 GHz -10 dBm port 1")
        << generatorPacket(1000000000, -1000, 1)
        << QByteArray("5A13000C00CA9A3B0000000018FC01F9BB2614");
}

void TestProtocol::byteExamples()
{
    QFETCH(PacketInfo, packet);
    QFETCH(QByteArray, frame);
    const Bytes expected = fromHex(frame);
    QCOMPARE(encode(packet), expected);

    Bytes exact(expected);
    PacketInfo decoded = packetOf(PacketType::None);
    // QCOMPARE wants both sides to have the same type, hence the casts to int here and in the
    // other tests. The decoder must use up the whole frame, not just the part up to the record's
    // end.
    QCOMPARE(int(Protocol::DecodeBuffer(exact.data(), exact.size(), &decoded)), int(exact.size()));
    QCOMPARE(decoded.type, packet.type);
    QVERIFY(samePayload(packet, decoded));
}

// Each row pairs a record with its payload, written by absolute offset. The layout is packed, so
// fields follow one another without alignment gaps: in SweepSettings a 4-byte value sits at offset
// 18. Moving a field or changing its width means changing the offsets here and the sizes in
// frameShorterThanItsRecordIsAFalseStart_data.
void TestProtocol::recordsRoundTripWithTheirWireLayout_data()
{
    QTest::addColumn<PacketInfo>("packet");
    QTest::addColumn<Bytes>("payload");

    {
        auto p = sampleDatapoint();
        const auto &d = p.datapoint;
        QTest::newRow("Datapoint") << p
                                   << Payload(42)
                                          .f32(0, d.real_S11)
                                          .f32(4, d.imag_S11)
                                          .f32(8, d.real_S21)
                                          .f32(12, d.imag_S21)
                                          .f32(16, d.real_S12)
                                          .f32(20, d.imag_S12)
                                          .f32(24, d.real_S22)
                                          .f32(28, d.imag_S22)
                                          .le(32, 8, d.frequency)
                                          .le(40, 2, d.pointNum)
                                          .bytes;
    }
    {
        auto p = packetOf(PacketType::SweepSettings);
        p.settings.f_start = 100000;
        p.settings.f_stop = 6000000000ULL;
        p.settings.points = 501;
        p.settings.if_bandwidth = 10000;
        p.settings.cdbm_excitation = -1000;
        p.settings.excitePort1 = 1;
        p.settings.suppressPeaks = 1;
        // Byte 24 becomes 1 + 4 = 0x05. Bit 1 belongs to excitePort2, which stays 0, so exchanging
        // it with a neighbouring flag would change the byte.
        QTest::newRow("SweepSettings") << p
                                       << Payload(25)
                                              .le(0, 8, 100000)
                                              .le(8, 8, 6000000000ULL)
                                              .le(16, 2, 501)
                                              .le(18, 4, 10000)
                                              .le(22, 2, static_cast<uint64_t>(-1000))
                                              .bits(24, 0, 1)
                                              .bits(24, 2, 1)
                                              .bytes;
    }
    {
        auto p = packetOf(PacketType::Status);
        auto &s = p.status;
        // Positional initialisation, so the values depend on the order in which the struct
        // declares its members. The last two are the lock flags, 0 and 1: byte 38 must be 0x02,
        // and swapped flags would give 0x01.
        s = {-2048, 2047,  -1000, 1000,  -300, 300, 0.5f, -0.25f,
             1.75f, -3.5f, 2e-4f, -9.0f, 40,   41,  0,    1};
        QTest::newRow("ManualStatus") << p
                                      << Payload(39)
                                             .le(0, 2, static_cast<uint64_t>(-2048))
                                             .le(2, 2, 2047)
                                             .le(4, 2, static_cast<uint64_t>(-1000))
                                             .le(6, 2, 1000)
                                             .le(8, 2, static_cast<uint64_t>(-300))
                                             .le(10, 2, 300)
                                             .f32(12, s.port1real)
                                             .f32(16, s.port1imag)
                                             .f32(20, s.port2real)
                                             .f32(24, s.port2imag)
                                             .f32(28, s.refreal)
                                             .f32(32, s.refimag)
                                             .le(36, 1, 40)
                                             .le(37, 1, 41)
                                             .bits(38, 1, 1)
                                             .bytes;
    }
    {
        auto p = packetOf(PacketType::ManualControl);
        auto &m = p.manual;
        m.SourceHighCE = 1;
        m.SourceHighPower = 2;
        m.SourceHighLowpass = 1;
        m.SourceHighFrequency = 3000000000ULL;
        m.SourceLowEN = 1;
        m.SourceLowPower = 2;
        m.SourceLowFrequency = 100000000;
        m.attenuator = 0x55;
        m.PortSwitch = 1;
        m.LO1CE = 1;
        m.LO1Frequency = 3050000000ULL;
        m.LO2EN = 1;
        m.LO2Frequency = 60000000;
        m.Port1EN = 1;
        m.RefEN = 1;
        m.Samples = 131072;
        m.WindowType = 2;
        // Several bytes hold more than one field. Byte 0 is 1 + (2 << 2) + (1 << 4) = 0x19 and
        // byte 9 is 1 + (2 << 1) = 0x05. The attenuator fills bits 0 to 6 of byte 14, and byte 15
        // starts with the amplifier flag, which is 0 here, so PortSwitch and LO1CE give 0x06.
        QTest::newRow("ManualControl") << p
                                       << Payload(35)
                                              .bits(0, 0, 1)
                                              .bits(0, 2, 2)
                                              .bits(0, 4, 1)
                                              .le(1, 8, 3000000000ULL)
                                              .bits(9, 0, 1)
                                              .bits(9, 1, 2)
                                              .le(10, 4, 100000000)
                                              .bits(14, 0, 0x55)
                                              .bits(15, 1, 1)
                                              .bits(15, 2, 1)
                                              .le(16, 8, 3050000000ULL)
                                              .bits(24, 0, 1)
                                              .le(25, 4, 60000000)
                                              .bits(29, 0, 1)
                                              .bits(29, 2, 1)
                                              .le(30, 4, 131072)
                                              .bits(34, 0, 2)
                                              .bytes;
    }
    {
        auto p = packetOf(PacketType::DeviceInfo);
        auto &i = p.info;
        i.FW_major = 1;
        i.FW_minor = 7;
        i.HW_Revision = 'B';
        i.extRefAvailable = 1;
        i.FPGA_configured = 1;
        i.source_locked = 1;
        i.ADC_overload = 1;
        i.temperatures = {45, 52, 38};
        // The flags in byte 5 add up to 1 + 4 + 8 + 32 = 0x2D. The three temperatures differ, so a
        // wrong order is noticed.
        QTest::newRow("DeviceInfo") << p
                                    << Payload(9)
                                           .le(0, 2, 1)
                                           .le(2, 2, 7)
                                           .le(4, 1, 'B')
                                           .bits(5, 0, 1)
                                           .bits(5, 2, 1)
                                           .bits(5, 3, 1)
                                           .bits(5, 5, 1)
                                           .le(6, 1, 45)
                                           .le(7, 1, 52)
                                           .le(8, 1, 38)
                                           .bytes;
    }
    {
        auto p = packetOf(PacketType::FirmwarePacket);
        p.firmware.address = 0x00012300;
        Payload expected(260);
        expected.le(0, 4, 0x00012300);
        for (int i = 0; i < Protocol::FirmwareChunkSize; i++) {
            // The XOR gives neighbouring bytes different values, 0xA7, 0xA6, 0xA5 and so on, so
            // shifted data does not match. The same byte goes to offset 4 + i behind the address;
            // a chunk larger than 256 bytes would make at() throw on the 260-byte payload.
            p.firmware.data[i] = static_cast<uint8_t>(i ^ 0xA7);
            expected.le(4 + i, 1, p.firmware.data[i]);
        }
        QTest::newRow("FirmwarePacket") << p << expected.bytes;
    }
    QTest::newRow("ReferenceSettings") << referencePacket(10000000, false, true)
                                       << Payload(5).le(0, 4, 10000000).bits(4, 1, 1).bytes;
    // -2550 is 0xF60A in 16 bits, so offsets 8 and 9 hold 0A F6.
    QTest::newRow("GeneratorSettings") << generatorPacket(2400000000ULL, -2550, 2)
                                       << Payload(11)
                                              .le(0, 8, 2400000000ULL)
                                              .le(8, 2, static_cast<uint64_t>(-2550))
                                              .le(10, 1, 2)
                                              .bytes;
    {
        auto p = packetOf(PacketType::SpectrumAnalyzerSettings);
        auto &s = p.spectrumSettings;
        s.f_start = 1000000;
        s.f_stop = 2000000000ULL;
        s.RBW = 1000;
        s.pointNum = 1001;
        s.WindowType = 1;
        s.Detector = 2;
        // Byte 22 packs the window type from bit 0 and the detector from bit 3: 1 + (2 << 3) =
        // 0x11. Bit 2 between them is the signal ID flag, left at 0.
        QTest::newRow("SpectrumAnalyzerSettings") << p
                                                  << Payload(23)
                                                         .le(0, 8, 1000000)
                                                         .le(8, 8, 2000000000ULL)
                                                         .le(16, 4, 1000)
                                                         .le(20, 2, 1001)
                                                         .bits(22, 0, 1)
                                                         .bits(22, 3, 2)
                                                         .bytes;
    }
    {
        auto p = packetOf(PacketType::SpectrumAnalyzerResult);
        p.spectrumResult = {0.25f, 1e-6f, 1234567890ULL, 77};
        QTest::newRow("SpectrumAnalyzerResult")
            << p
            << Payload(18).f32(0, 0.25f).f32(4, 1e-6f).le(8, 8, 1234567890ULL).le(16, 2, 77).bytes;
    }
    {
        auto p = packetOf(PacketType::DeviceLimits);
        // Filled by position, in the order of the struct's members. The field widths 8 + 8 + 4 + 4
        // + 2 + 2 + 2 + 4 + 4 add up to the 38 bytes of the payload.
        p.limits = {100000, 6000000000ULL, 10, 50000, 4501, -4200, 500, 3, 100000};
        QTest::newRow("DeviceLimits") << p
                                      << Payload(38)
                                             .le(0, 8, 100000)
                                             .le(8, 8, 6000000000ULL)
                                             .le(16, 4, 10)
                                             .le(20, 4, 50000)
                                             .le(24, 2, 4501)
                                             .le(26, 2, static_cast<uint64_t>(-4200))
                                             .le(28, 2, 500)
                                             .le(30, 4, 3)
                                             .le(34, 4, 100000)
                                             .bytes;
    }
}

// Compares the encoded frame with the table first and only then decodes it. Decoding alone would
// accept a layout in which both directions make the same mistake.
void TestProtocol::recordsRoundTripWithTheirWireLayout()
{
    QFETCH(PacketInfo, packet);
    QFETCH(Bytes, payload);

    const Bytes frame = encode(packet);
    QCOMPARE(frame, frameOf(static_cast<uint8_t>(packet.type), payload));

    Bytes exact(frame);
    PacketInfo decoded = packetOf(PacketType::None);
    QCOMPARE(int(Protocol::DecodeBuffer(exact.data(), exact.size(), &decoded)), int(frame.size()));
    QCOMPARE(decoded.type, packet.type);
    QVERIFY(samePayload(packet, decoded));
}

// A packet without a record still has its header and checksum, 4 + 4 bytes, and the type None is 0
// on the wire.
void TestProtocol::encodesNoneAsAnEmptyFrame()
{
    const Bytes frame = encode(packetOf(PacketType::None));
    QCOMPARE(frame, frameOf(0, {}));
    QCOMPARE(int(frame.size()), 8);
}

// Rows sit on both sides of the limit, which is the payload size plus 8: a datapoint needs 42 + 8
// = 50 bytes, a firmware packet 260 + 8 = 268. The manual control packet needs 43 and gets 42, so
// it falls short by a single byte. Too little room must give length 0, not a shortened frame.
void TestProtocol::encodePacketNeedsRoomForTheWholeFrame_data()
{
    QTest::addColumn<PacketInfo>("packet");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("length");
    auto firmware = packetOf(PacketType::FirmwarePacket);
    firmware.firmware.address = 0x1000;
    std::memset(firmware.firmware.data, 0xEE, sizeof(firmware.firmware.data));
    QTest::newRow("Datapoint in 8") << sampleDatapoint() << 8 << 0;
    QTest::newRow("Datapoint in 49") << sampleDatapoint() << 49 << 0;
    QTest::newRow("Datapoint in 50") << sampleDatapoint() << 50 << 50;
    QTest::newRow("FirmwarePacket in 267") << firmware << 267 << 0;
    QTest::newRow("FirmwarePacket in 268") << firmware << 268 << 268;
    QTest::newRow("ManualControl in 42") << manualControl(1, true, true) << 42 << 0;
    QTest::newRow("Ack in 7") << packetOf(PacketType::Ack) << 7 << 0;
    QTest::newRow("Ack in 8") << packetOf(PacketType::Ack) << 8 << 8;
    QTest::newRow("Ack in 0") << packetOf(PacketType::Ack) << 0 << 0;
}

void TestProtocol::encodePacketNeedsRoomForTheWholeFrame()
{
    QFETCH(PacketInfo, packet);
    QFETCH(int, room);
    QFETCH(int, length);
    const uint8_t untouched = 0xCC;
    // The 16 bytes behind the permitted room are a guard zone filled with 0xCC. They have to
    // survive whether or not the packet fits; the contents of the room itself are not checked
    // after a refusal.
    Bytes dest(room + 16, untouched);
    QCOMPARE(int(Protocol::EncodePacket(packet, dest.data(), room)), length);
    for (size_t i = room; i < dest.size(); i++) {
        QCOMPARE(dest[i], untouched);
    }
    if (length > 0) {
        QCOMPARE(Bytes(dest.begin(), dest.begin() + length), encode(packet));
    }
}

// The first 3 bits, 101, take the low end of byte 0. Of 0x7B = 1111011 the low five bits, 11011,
// fill the rest: (0x1B << 3) | 5 = 0xDD. The remaining 11 goes to the low end of byte 1, giving
// 0x03.
void TestProtocol::bitFieldSplitsAcrossBytes()
{
    uint8_t area[4];
    Protocol::Encoder encoder(area, sizeof(area));
    QVERIFY(encoder.addBits(0x5, 3));
    QVERIFY(encoder.addBits(0x7B, 7));
    QCOMPARE(int(encoder.getSize()), 2);
    // A whole value starts on a new byte, so the 6 unused bits of byte 1 stay 0 and 0x11 lands in
    // byte 2. The array is not initialised, yet byte 3 is expected to be 0, so the encoder has to
    // clear the area it is given.
    QVERIFY(encoder.add(uint8_t(0x11)));
    QCOMPARE(Bytes(area, area + 4), fromHex("DD031100"));

    // The stream does not describe itself: the decoder must ask for the same widths in the same
    // order. Reading a whole value has to skip the unused bits of byte 1, as writing did.
    Protocol::Decoder decoder(area);
    QCOMPARE(int(decoder.getBits(3)), 0x5);
    QCOMPARE(int(decoder.getBits(7)), 0x7B);
    uint8_t whole = 0;
    decoder.get(whole);
    QCOMPARE(int(whole), 0x11);
}

// With one byte of room, the five low bits of the second field still go in, giving 0xDD, although
// addBits reports failure for the two that are left over. A false result therefore does not mean
// that the buffer is unchanged. Byte 0 is then full, so a single further bit is refused as well.
void TestProtocol::splitBitFieldWithoutRoomKeepsItsLowBits()
{
    uint8_t area[2] = {0, 0xCC};
    Protocol::Encoder encoder(area, 1);
    QVERIFY(encoder.addBits(0x5, 3));
    QVERIFY(!encoder.addBits(0x7B, 7));
    QCOMPARE(int(area[0]), 0xDD);
    QCOMPARE(int(area[1]), 0xCC);
    QCOMPARE(int(encoder.getSize()), 1);
    QVERIFY(!encoder.addBits(0x1, 1));
}

void TestProtocol::encoderRefusesWhatDoesNotFit()
{
    uint8_t area[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    Protocol::Encoder encoder(area, 3);
    // Refused because of the width, not for lack of room: 3 bytes are free, and a field of 7 bits
    // is accepted in the tests above.
    QVERIFY(!encoder.addBits(0xFF, 8));
    QVERIFY(encoder.addBits(0x1, 1));
    // After the single bit, two whole bytes remain. The 4-byte value must be turned down without
    // using any of them, so that the 2-byte value still fits and is stored as EF BE.
    QVERIFY(!encoder.add(uint32_t(0xFFFFFFFF)));
    QVERIFY(encoder.add(uint16_t(0xBEEF)));
    QVERIFY(!encoder.add(uint8_t(0xFF)));
    // Byte 0 has 7 unused bits, but it was closed when the whole value was added, so they cannot
    // be filled later. The fourth byte of the array lies outside the encoder's size and keeps
    // 0xCC.
    QVERIFY(!encoder.addBits(0x1, 1));
    QCOMPARE(int(encoder.getSize()), 3);
    QCOMPARE(Bytes(area, area + 4), fromHex("01EFBECC"));
}

// The attenuator takes 7 bits and the high-band flag the eighth. With that flag at 0 its bit must
// still be written; if it were left out, the amplifier flag would slide into bit 7 and give FF 00
// in place of 7F 01.
void TestProtocol::manualControlClosesTheAttenuatorByte_data()
{
    QTest::addColumn<PacketInfo>("packet");
    QTest::addColumn<Bytes>("payload");
    QTest::newRow("attenuator and amplifier")
        << manualControl(127, false, true) << Payload(35).le(14, 1, 0x7F).le(15, 1, 0x01).bytes;
    QTest::newRow("with the high-band source")
        << manualControl(127, true, true) << Payload(35).le(14, 1, 0xFF).le(15, 1, 0x01).bytes;
}

void TestProtocol::manualControlClosesTheAttenuatorByte()
{
    QFETCH(PacketInfo, packet);
    QFETCH(Bytes, payload);
    QCOMPARE(encode(packet), frameOf(static_cast<uint8_t>(PacketType::ManualControl), payload));
}

// Fields at their full values show whether they overlap. Three sweep flags give 1 + 2 + 4 = 0x07;
// the spectrum byte is 3 + (1 << 2) + (4 << 3) = 0x27.
void TestProtocol::flagBytes_data()
{
    QTest::addColumn<PacketInfo>("packet");
    QTest::addColumn<int>("lastByte");
    auto sweep = packetOf(PacketType::SweepSettings);
    sweep.settings.excitePort1 = 1;
    sweep.settings.excitePort2 = 1;
    sweep.settings.suppressPeaks = 1;
    auto spectrum = packetOf(PacketType::SpectrumAnalyzerSettings);
    spectrum.spectrumSettings.WindowType = 3;
    spectrum.spectrumSettings.SignalID = 1;
    spectrum.spectrumSettings.Detector = 4;
    QTest::newRow("SweepSettings all flags") << sweep << 0x07;
    QTest::newRow("SpectrumAnalyzerSettings flat top, signal ID, average") << spectrum << 0x27;
}

void TestProtocol::flagBytes()
{
    QFETCH(PacketInfo, packet);
    QFETCH(int, lastByte);
    const Bytes frame = encode(packet);
    // Four checksum bytes end the frame, so the fifth from the end is the last byte of the
    // payload, where both records keep their flags.
    QCOMPARE(int(frame.at(frame.size() - 5)), lastByte);
}

// A null pointer with length 0 must be accepted. The packet starts out as a datapoint, so the type
// None has to come from the decoder.
void TestProtocol::emptyBufferDiscardsNothing()
{
    PacketInfo info = sampleDatapoint();
    QCOMPARE(int(Protocol::DecodeBuffer(nullptr, 0, &info)), 0);
    QCOMPARE(info.type, PacketType::None);
}

// None of the bytes is 0x5A, so no frame can begin in them and the decoder may drop the lot.
void TestProtocol::garbageWithoutStartByteIsDiscarded()
{
    Bytes garbage = fromHex("0001A5FF7E");
    PacketInfo info;
    QCOMPARE(int(Protocol::DecodeBuffer(garbage.data(), garbage.size(), &info)), 5);
    QCOMPARE(info.type, PacketType::None);
}

// One call skips the 3 leading bytes and decodes the frame, so the returned count is 3 + 50 = 53.
// A caller discarding just the frame's size would leave 3 bytes of it behind.
void TestProtocol::garbageBeforeAFrameIsDiscardedWithIt()
{
    const Bytes frame = encode(sampleDatapoint());
    Bytes stream = concat({fromHex("11FF00"), frame});
    PacketInfo info;
    QCOMPARE(int(Protocol::DecodeBuffer(stream.data(), stream.size(), &info)),
             3 + int(frame.size()));
    QCOMPARE(info.type, PacketType::Datapoint);
    QVERIFY(samePayload(sampleDatapoint(), info));
}

// 8 is the length of a frame with an empty payload, so 0 to 7 cannot be genuine.
void TestProtocol::lengthBelowTheSmallestFrameIsAFalseStart_data()
{
    QTest::addColumn<int>("length");
    for (int length = 0; length < 8; length++) {
        QTest::addRow("length %d", length) << length;
    }
}

// The start byte is at index 2, and the result 3 drops the two bytes before it and the start byte
// itself. What follows stays in the buffer, since a real frame may begin there.
void TestProtocol::lengthBelowTheSmallestFrameIsAFalseStart()
{
    QFETCH(int, length);
    Bytes stream{0x00, 0x00, 0x5A, static_cast<uint8_t>(length), 0x00, 0x0F};
    PacketInfo info;
    QCOMPARE(int(Protocol::DecodeBuffer(stream.data(), stream.size(), &info)), 3);
    QCOMPARE(info.type, PacketType::None);
}

// Tries each cut from 1 to 49 bytes, including those that end inside the length field. Returning
// anything but 0 would throw away the beginning of a frame that is still arriving.
void TestProtocol::incompleteFrameWaitsForTheRest()
{
    const Bytes frame = encode(sampleDatapoint());
    for (size_t size = 1; size < frame.size(); size++) {
        Bytes prefix(frame.begin(), frame.begin() + size);
        PacketInfo info;
        QCOMPARE(int(Protocol::DecodeBuffer(prefix.data(), prefix.size(), &info)), 0);
        QCOMPARE(info.type, PacketType::None);
    }
}

// The two garbage bytes can go at once, while the 20 bytes of the unfinished frame must stay until
// the rest comes.
void TestProtocol::incompleteFrameBehindGarbageKeepsItsStart()
{
    const Bytes frame = encode(sampleDatapoint());
    Bytes stream = concat({fromHex("0102"), Bytes(frame.begin(), frame.begin() + 20)});
    PacketInfo info;
    QCOMPARE(int(Protocol::DecodeBuffer(stream.data(), stream.size(), &info)), 2);
    QCOMPARE(info.type, PacketType::None);
}

// A wrong checksum also puts the length in doubt, so just the start byte is given up and the
// search resumes behind it. Skipping by the stated length could swallow a good frame. Draining the
// stream then has to find the generator packet and leave nothing over.
void TestProtocol::corruptedFrameIsSkippedByOneByte()
{
    Bytes corrupted = encode(sampleDatapoint());
    corrupted.back() ^= 0x01;
    const Bytes good = encode(generatorPacket(1000000000, -1000, 1));
    Bytes stream = concat({corrupted, good});
    PacketInfo info;
    QCOMPARE(int(Protocol::DecodeBuffer(stream.data(), stream.size(), &info)), 1);
    QCOMPARE(info.type, PacketType::None);

    Bytes rest;
    QCOMPARE(drain(stream, &rest), QVector<PacketType>{PacketType::Generator});
    QVERIFY(rest.empty());
}

void TestProtocol::streamWithFalseStartsAndCorruptionYieldsTheGoodFrames()
{
    Bytes corrupted = encode(packetOf(PacketType::Ack));
    // Changing the type after encoding leaves a well-formed frame whose checksum no longer
    // matches; neither Ack nor Nack may be reported for it.
    corrupted[3] = static_cast<uint8_t>(PacketType::Nack);
    // The third part claims 12 bytes but supplies 8, so the first 4 bytes of the DeviceInfo frame
    // are taken for its checksum. That frame is found only if the decoder steps on by one byte
    // after the mismatch. The final 5A 10 00 announces 16 bytes that never come, so it must remain
    // in the buffer.
    const Bytes stream = concat({
        fromHex("00FF13"),
        fromHex("5A0300"),
        fromHex("5A0C000100000000"),
        encode(packetOf(PacketType::DeviceInfo)),
        corrupted,
        fromHex("7E"),
        encode(sampleDatapoint()),
        encode(packetOf(PacketType::Ack)),
        fromHex("5A1000"),
    });
    Bytes rest;
    const QVector<PacketType> expected{PacketType::DeviceInfo, PacketType::Datapoint,
                                       PacketType::Ack};
    QCOMPARE(drain(stream, &rest), expected);
    QCOMPARE(rest, fromHex("5A1000"));
}

void TestProtocol::frameShorterThanItsRecordIsAFalseStart_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("payloadSize");
    // Payload sizes from the layout table above. Each record is tried one byte short, the closest
    // miss, and with no payload.
    const QVector<QPair<PacketType, int>> records{
        {PacketType::Datapoint, 42},
        {PacketType::SweepSettings, 25},
        {PacketType::Status, 39},
        {PacketType::ManualControl, 35},
        {PacketType::DeviceInfo, 9},
        {PacketType::FirmwarePacket, 260},
        {PacketType::Reference, 5},
        {PacketType::Generator, 11},
        {PacketType::SpectrumAnalyzerSettings, 23},
        {PacketType::SpectrumAnalyzerResult, 18},
        {PacketType::DeviceLimits, 38},
    };
    for (const auto &record : records) {
        const int type = static_cast<int>(record.first);
        QTest::addRow("type %d, one byte short", type) << type << record.second - 1;
        QTest::addRow("type %d, empty", type) << type << 0;
    }
}

// The checksum is correct, so the payload size is the sole reason to reject the frame. The record
// must be left alone, not partly overwritten: the datapoint put in beforehand has to come back
// unchanged, while the type is reset to None.
void TestProtocol::frameShorterThanItsRecordIsAFalseStart()
{
    QFETCH(int, type);
    QFETCH(int, payloadSize);
    Bytes frame = frameOf(static_cast<uint8_t>(type), Bytes(payloadSize, 0x33));
    PacketInfo info = sampleDatapoint();
    const PacketInfo before = info;
    QCOMPARE(int(Protocol::DecodeBuffer(frame.data(), frame.size(), &info)), 1);
    QCOMPARE(info.type, PacketType::None);
    QVERIFY(samePayload(before, info));
    QVERIFY(drain(frame).isEmpty());
}

// Extra bytes at the end of a payload are ignored but still consumed, so a longer version of a
// record remains readable.
void TestProtocol::frameLongerThanItsRecordIsDecoded()
{
    Bytes payload(encode(sampleDatapoint()));
    // Cuts off the 4 header and 4 checksum bytes. A new vector is built before the assignment, so
    // reading from the vector being replaced is no problem.
    payload = Bytes(payload.begin() + 4, payload.end() - 4);
    payload.push_back(0x99);
    Bytes frame = frameOf(static_cast<uint8_t>(PacketType::Datapoint), payload);
    PacketInfo info;
    QCOMPARE(int(Protocol::DecodeBuffer(frame.data(), frame.size(), &info)), int(frame.size()));
    QCOMPARE(info.type, PacketType::Datapoint);
    QVERIFY(samePayload(sampleDatapoint(), info));
}

// The last row uses a type number the protocol does not define, with 12 bytes of payload, to show
// that unknown frames are consumed by their length too.
void TestProtocol::framesWithoutRecordLeaveTheUnionUntouched_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("payloadSize");
    QTest::newRow("Ack") << static_cast<int>(PacketType::Ack) << 0;
    QTest::newRow("Nack") << static_cast<int>(PacketType::Nack) << 0;
    QTest::newRow("RequestDeviceLimits") << static_cast<int>(PacketType::RequestDeviceLimits) << 0;
    QTest::newRow("unknown type with payload") << 200 << 12;
}

// The type is passed on even when it is unknown, so the caller can decide what to do with it.
// Because no record is written, the union still holds the earlier datapoint; a caller must look at
// the type before reading a record.
void TestProtocol::framesWithoutRecordLeaveTheUnionUntouched()
{
    QFETCH(int, type);
    QFETCH(int, payloadSize);
    Bytes frame = frameOf(static_cast<uint8_t>(type), Bytes(payloadSize, 0x44));
    PacketInfo info = sampleDatapoint();
    QCOMPARE(int(Protocol::DecodeBuffer(frame.data(), frame.size(), &info)), int(frame.size()));
    QCOMPARE(int(info.type), type);
    QVERIFY(fields(info.datapoint) == fields(sampleDatapoint().datapoint));
}

// The moc include that follows is needed because a class with Q_OBJECT is defined in this .cpp and
// not in a header.
VNA_TEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
