/*
 * Turns packets into byte frames and finds them again in a received stream. A frame is a marker
 * byte, a 16-bit total length, a type byte, the payload and a CRC-32 over everything before it.
 * EncodePacket has encodePayload write the record and then wraps it; DecodeBuffer checks length,
 * checksum and payload size before decodePayload reads the record. For each type the encoder, the
 * decoder and payloadWireSize describe the same layout, so a change to one has to be made in all
 * three.
 */
#include "Protocol.hpp"

#include "decoder.h"
#include "encoder.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace Protocol {

namespace {

constexpr uint8_t header = 0x5A;
// One marker byte, two length bytes and one type byte.
constexpr uint16_t header_size = 4;
constexpr uint16_t checksum_size = 4;
// The smallest valid frame: 8 bytes with an empty payload.
constexpr uint16_t frame_overhead = header_size + checksum_size;
constexpr uint16_t firmware_payload_size = sizeof(uint32_t) + FirmwareChunkSize;

// Turns the outcome of a chain of adds into the encoders' common result: the bytes written, or -1
// when an add failed. Zero stays free to mean an empty payload.
int16_t result(bool ok, const Encoder &e)
{
    return ok ? static_cast<int16_t>(e.getSize()) : -1;
}

int16_t EncodeDatapoint(const Datapoint &d, uint8_t *buf, uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    // && runs from left to right and stops at the first failure, so the fields reach the wire in
    // the order listed and nothing is added after one that failed. The other encoders built on
    // Encoder work the same way.
    const bool ok = e.add(d.real_S11) && e.add(d.imag_S11) && e.add(d.real_S21) &&
                    e.add(d.imag_S21) && e.add(d.real_S12) && e.add(d.imag_S12) &&
                    e.add(d.real_S22) && e.add(d.imag_S22) && e.add(d.frequency) &&
                    e.add(d.pointNum);
    return result(ok, e);
}

// No length is passed in, so this decoder and its siblings depend on the size check in
// DecodeBuffer. The reads must follow the order of the adds in the encoder, as the wire carries no
// field names.
Datapoint DecodeDatapoint(const uint8_t *buf)
{
    Datapoint d;
    Decoder r(buf);
    r.get(d.real_S11);
    r.get(d.imag_S11);
    r.get(d.real_S21);
    r.get(d.imag_S21);
    r.get(d.real_S12);
    r.get(d.imag_S12);
    r.get(d.real_S22);
    r.get(d.imag_S22);
    r.get(d.frequency);
    r.get(d.pointNum);
    return d;
}

int16_t EncodeSweepSettings(const SweepSettings &d, uint8_t *buf, uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    const bool ok = e.add(d.f_start) && e.add(d.f_stop) && e.add(d.points) &&
                    e.add(d.if_bandwidth) && e.add(d.cdbm_excitation) &&
                    e.addBits(d.excitePort1, 1) && e.addBits(d.excitePort2, 1) &&
                    e.addBits(d.suppressPeaks, 1);
    return result(ok, e);
}

SweepSettings DecodeSweepSettings(const uint8_t *buf)
{
    SweepSettings d;
    Decoder r(buf);
    r.get(d.f_start);
    r.get(d.f_stop);
    r.get(d.points);
    r.get(d.if_bandwidth);
    r.get(d.cdbm_excitation);
    // Each flag is read in its own statement, which fixes the order in which the bits are taken.
    d.excitePort1 = r.getBits(1);
    d.excitePort2 = r.getBits(1);
    d.suppressPeaks = r.getBits(1);
    return d;
}

int16_t EncodeReferenceSettings(const ReferenceSettings &d, uint8_t *buf, uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    const bool ok = e.add(d.ExtRefOuputFreq) && e.addBits(d.AutomaticSwitch, 1) &&
                    e.addBits(d.UseExternalRef, 1);
    return result(ok, e);
}

ReferenceSettings DecodeReferenceSettings(const uint8_t *buf)
{
    ReferenceSettings d;
    Decoder r(buf);
    r.get(d.ExtRefOuputFreq);
    d.AutomaticSwitch = r.getBits(1);
    d.UseExternalRef = r.getBits(1);
    return d;
}

int16_t EncodeGeneratorSettings(const GeneratorSettings &d, uint8_t *buf, uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    const bool ok = e.add(d.frequency) && e.add(d.cdbm_level) && e.add(d.activePort);
    return result(ok, e);
}

GeneratorSettings DecodeGeneratorSettings(const uint8_t *buf)
{
    GeneratorSettings d;
    Decoder r(buf);
    r.get(d.frequency);
    r.get(d.cdbm_level);
    r.get(d.activePort);
    return d;
}

int16_t EncodeDeviceInfo(const DeviceInfo &d, uint8_t *buf, uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    const bool ok = e.add(d.FW_major) && e.add(d.FW_minor) && e.add(d.HW_Revision) &&
                    e.addBits(d.extRefAvailable, 1) && e.addBits(d.extRefInUse, 1) &&
                    e.addBits(d.FPGA_configured, 1) && e.addBits(d.source_locked, 1) &&
                    e.addBits(d.LO1_locked, 1) && e.addBits(d.ADC_overload, 1) &&
                    e.add(d.temperatures.source) && e.add(d.temperatures.LO1) &&
                    e.add(d.temperatures.MCU);
    return result(ok, e);
}

DeviceInfo DecodeDeviceInfo(const uint8_t *buf)
{
    DeviceInfo d;
    Decoder r(buf);
    r.get(d.FW_major);
    r.get(d.FW_minor);
    r.get(d.HW_Revision);
    d.extRefAvailable = r.getBits(1);
    d.extRefInUse = r.getBits(1);
    d.FPGA_configured = r.getBits(1);
    d.source_locked = r.getBits(1);
    d.LO1_locked = r.getBits(1);
    d.ADC_overload = r.getBits(1);
    r.get(d.temperatures.source);
    r.get(d.temperatures.LO1);
    r.get(d.temperatures.MCU);
    return d;
}

int16_t EncodeStatus(const ManualStatus &d, uint8_t *buf, uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    const bool ok = e.add(d.port1min) && e.add(d.port1max) && e.add(d.port2min) &&
                    e.add(d.port2max) && e.add(d.refmin) && e.add(d.refmax) && e.add(d.port1real) &&
                    e.add(d.port1imag) && e.add(d.port2real) && e.add(d.port2imag) &&
                    e.add(d.refreal) && e.add(d.refimag) && e.add(d.temp_source) &&
                    e.add(d.temp_LO) && e.addBits(d.source_locked, 1) && e.addBits(d.LO_locked, 1);
    return result(ok, e);
}

ManualStatus DecodeStatus(const uint8_t *buf)
{
    ManualStatus d;
    Decoder r(buf);
    r.get(d.port1min);
    r.get(d.port1max);
    r.get(d.port2min);
    r.get(d.port2max);
    r.get(d.refmin);
    r.get(d.refmax);
    r.get(d.port1real);
    r.get(d.port1imag);
    r.get(d.port2real);
    r.get(d.port2imag);
    r.get(d.refreal);
    r.get(d.refimag);
    r.get(d.temp_source);
    r.get(d.temp_LO);
    d.source_locked = r.getBits(1);
    d.LO_locked = r.getBits(1);
    return d;
}

int16_t EncodeManualControl(const ManualControl &d, uint8_t *buf, uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    // The bit widths are part of the layout: 2 bits carry 0 to 3 and the 7 bits of attenuator
    // carry 0 to 127. DecodeManualControl has to ask for the same widths in the same places
    // between the full values, or the fields after a mismatch would be read from the wrong bits.
    const bool ok = e.addBits(d.SourceHighCE, 1) && e.addBits(d.SourceHighRFEN, 1) &&
                    e.addBits(d.SourceHighPower, 2) && e.addBits(d.SourceHighLowpass, 2) &&
                    e.add(d.SourceHighFrequency) && e.addBits(d.SourceLowEN, 1) &&
                    e.addBits(d.SourceLowPower, 2) && e.add(d.SourceLowFrequency) &&
                    e.addBits(d.attenuator, 7) && e.addBits(d.SourceHighband, 1) &&
                    e.addBits(d.AmplifierEN, 1) && e.addBits(d.PortSwitch, 1) &&
                    e.addBits(d.LO1CE, 1) && e.addBits(d.LO1RFEN, 1) && e.add(d.LO1Frequency) &&
                    e.addBits(d.LO2EN, 1) && e.add(d.LO2Frequency) && e.addBits(d.Port1EN, 1) &&
                    e.addBits(d.Port2EN, 1) && e.addBits(d.RefEN, 1) && e.add(d.Samples) &&
                    e.addBits(d.WindowType, 2);
    return result(ok, e);
}

ManualControl DecodeManualControl(const uint8_t *buf)
{
    ManualControl d;
    Decoder r(buf);
    d.SourceHighCE = r.getBits(1);
    d.SourceHighRFEN = r.getBits(1);
    d.SourceHighPower = r.getBits(2);
    d.SourceHighLowpass = r.getBits(2);
    r.get(d.SourceHighFrequency);
    d.SourceLowEN = r.getBits(1);
    d.SourceLowPower = r.getBits(2);
    r.get(d.SourceLowFrequency);
    d.attenuator = r.getBits(7);
    d.SourceHighband = r.getBits(1);
    d.AmplifierEN = r.getBits(1);
    d.PortSwitch = r.getBits(1);
    d.LO1CE = r.getBits(1);
    d.LO1RFEN = r.getBits(1);
    r.get(d.LO1Frequency);
    d.LO2EN = r.getBits(1);
    r.get(d.LO2Frequency);
    d.Port1EN = r.getBits(1);
    d.Port2EN = r.getBits(1);
    d.RefEN = r.getBits(1);
    r.get(d.Samples);
    d.WindowType = r.getBits(2);
    return d;
}

int16_t EncodeSpectrumAnalyzerSettings(const SpectrumAnalyzerSettings &d, uint8_t *buf,
                                       uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    // Detector has 3 bits, so it can carry the values 0 to 7, and WindowType has 2 bits for 0 to
    // 3.
    const bool ok = e.add(d.f_start) && e.add(d.f_stop) && e.add(d.RBW) && e.add(d.pointNum) &&
                    e.addBits(d.WindowType, 2) && e.addBits(d.SignalID, 1) &&
                    e.addBits(d.Detector, 3);
    return result(ok, e);
}

SpectrumAnalyzerSettings DecodeSpectrumAnalyzerSettings(const uint8_t *buf)
{
    SpectrumAnalyzerSettings d;
    Decoder r(buf);
    r.get(d.f_start);
    r.get(d.f_stop);
    r.get(d.RBW);
    r.get(d.pointNum);
    d.WindowType = r.getBits(2);
    d.SignalID = r.getBits(1);
    d.Detector = r.getBits(3);
    return d;
}

int16_t EncodeSpectrumAnalyzerResult(const SpectrumAnalyzerResult &d, uint8_t *buf,
                                     uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    const bool ok = e.add(d.port1) && e.add(d.port2) && e.add(d.frequency) && e.add(d.pointNum);
    return result(ok, e);
}

SpectrumAnalyzerResult DecodeSpectrumAnalyzerResult(const uint8_t *buf)
{
    SpectrumAnalyzerResult d;
    Decoder r(buf);
    r.get(d.port1);
    r.get(d.port2);
    r.get(d.frequency);
    r.get(d.pointNum);
    return d;
}

int16_t EncodeDeviceLimits(const DeviceLimits &d, uint8_t *buf, uint16_t bufSize)
{
    Encoder e(buf, bufSize);
    const bool ok = e.add(d.minFreq) && e.add(d.maxFreq) && e.add(d.minIFBW) && e.add(d.maxIFBW) &&
                    e.add(d.maxPoints) && e.add(d.cdbm_min) && e.add(d.cdbm_max) &&
                    e.add(d.minRBW) && e.add(d.maxRBW);
    return result(ok, e);
}

DeviceLimits DecodeDeviceLimits(const uint8_t *buf)
{
    DeviceLimits d;
    Decoder r(buf);
    r.get(d.minFreq);
    r.get(d.maxFreq);
    r.get(d.minIFBW);
    r.get(d.maxIFBW);
    r.get(d.maxPoints);
    r.get(d.cdbm_min);
    r.get(d.cdbm_max);
    r.get(d.minRBW);
    r.get(d.maxRBW);
    return d;
}

int16_t EncodeFirmwarePacket(const FirmwarePacket &d, uint8_t *buf, uint16_t bufSize)
{
    // This record is copied without an Encoder, so the room is checked here before the first byte
    // is written.
    if (bufSize < firmware_payload_size) {
        return -1;
    }
    storeLittleEndian(buf, d.address);
    // The data block has a fixed size and is sent whole, directly behind the address.
    std::memcpy(buf + sizeof(d.address), d.data, FirmwareChunkSize);
    return firmware_payload_size;
}

FirmwarePacket DecodeFirmwarePacket(const uint8_t *buf)
{
    FirmwarePacket d;
    d.address = loadLittleEndian<uint32_t>(buf);
    std::memcpy(d.data, buf + sizeof(d.address), FirmwareChunkSize);
    return d;
}

// Payload bytes a decoder reads for each type; 0 for the types without a payload record.
uint16_t payloadWireSize(PacketType type)
{
    // These sizes are written by hand and must follow any change to a record. A value too small
    // would let a decoder read past the payload; one too large would make DecodeBuffer refuse good
    // frames. A Datapoint, for example, takes 42 bytes here and 50 as a whole frame.
    switch (type) {
    case PacketType::Datapoint:
        return 42;
    case PacketType::SweepSettings:
        return 25;
    case PacketType::Status:
        return 39;
    case PacketType::ManualControl:
        return 35;
    case PacketType::DeviceInfo:
        return 9;
    case PacketType::FirmwarePacket:
        return firmware_payload_size;
    case PacketType::Reference:
        return 5;
    case PacketType::Generator:
        return 11;
    case PacketType::SpectrumAnalyzerSettings:
        return 23;
    case PacketType::SpectrumAnalyzerResult:
        return 18;
    case PacketType::DeviceLimits:
        return 38;
    default:
        return 0;
    }
}

int16_t encodePayload(const PacketInfo &packet, uint8_t *buf, uint16_t bufSize)
{
    switch (packet.type) {
    case PacketType::Datapoint:
        return EncodeDatapoint(packet.datapoint, buf, bufSize);
    case PacketType::SweepSettings:
        return EncodeSweepSettings(packet.settings, buf, bufSize);
    case PacketType::Status:
        return EncodeStatus(packet.status, buf, bufSize);
    case PacketType::ManualControl:
        return EncodeManualControl(packet.manual, buf, bufSize);
    case PacketType::DeviceInfo:
        return EncodeDeviceInfo(packet.info, buf, bufSize);
    case PacketType::FirmwarePacket:
        return EncodeFirmwarePacket(packet.firmware, buf, bufSize);
    case PacketType::Reference:
        return EncodeReferenceSettings(packet.reference, buf, bufSize);
    case PacketType::Generator:
        return EncodeGeneratorSettings(packet.generator, buf, bufSize);
    case PacketType::SpectrumAnalyzerSettings:
        return EncodeSpectrumAnalyzerSettings(packet.spectrumSettings, buf, bufSize);
    case PacketType::SpectrumAnalyzerResult:
        return EncodeSpectrumAnalyzerResult(packet.spectrumResult, buf, bufSize);
    case PacketType::DeviceLimits:
        return EncodeDeviceLimits(packet.limits, buf, bufSize);
    // A type without a record is sent as a bare frame of 8 bytes; this is not an error, which
    // would be -1.
    default:
        return 0;
    }
}

// The caller guarantees that payload holds the type's whole wire size.
void decodePayload(const uint8_t *payload, PacketInfo *info)
{
    switch (info->type) {
    case PacketType::Datapoint:
        info->datapoint = DecodeDatapoint(payload);
        break;
    case PacketType::SweepSettings:
        info->settings = DecodeSweepSettings(payload);
        break;
    case PacketType::Status:
        info->status = DecodeStatus(payload);
        break;
    case PacketType::ManualControl:
        info->manual = DecodeManualControl(payload);
        break;
    case PacketType::DeviceInfo:
        info->info = DecodeDeviceInfo(payload);
        break;
    case PacketType::FirmwarePacket:
        info->firmware = DecodeFirmwarePacket(payload);
        break;
    case PacketType::Reference:
        info->reference = DecodeReferenceSettings(payload);
        break;
    case PacketType::Generator:
        info->generator = DecodeGeneratorSettings(payload);
        break;
    case PacketType::SpectrumAnalyzerSettings:
        info->spectrumSettings = DecodeSpectrumAnalyzerSettings(payload);
        break;
    case PacketType::SpectrumAnalyzerResult:
        info->spectrumResult = DecodeSpectrumAnalyzerResult(payload);
        break;
    case PacketType::DeviceLimits:
        info->limits = DecodeDeviceLimits(payload);
        break;
    // For a type without a record, the type itself is the whole message.
    default:
        break;
    }
}

}

namespace {

using CrcTable = std::array<std::array<uint32_t, 256>, 4>;

// Entry [k][b]: the register after byte b followed by k zero bytes, so that four bytes are taken
// at once (slicing by four).
constexpr CrcTable makeCrcTables()
{
    CrcTable t{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t crc = b;
        for (int bit = 0; bit < 8; bit++) {
            // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is applied without a branch. It is in bit-reversed form, which is why the
            // register shifts right.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        t[0][b] = crc;
    }
    // Needs the finished table 0. Each further table moves the entry of the one before on by one
    // zero byte: t[0][1] is 0x77073096, so t[1][1] is 0x00770730 ^ t[0][0x96].
    for (uint32_t b = 0; b < 256; b++) {
        for (std::size_t k = 1; k < t.size(); k++) {
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
        }
    }
    return t;
}

// Computed at compile time, so the tables are ready before any code runs.
constexpr CrcTable crcTables = makeCrcTables();

}

// Start with crc 0. The inversions on entry and exit cancel out between calls, so data may be
// taken in pieces by passing the last result back in, and a length of 0 returns crc unchanged.
uint32_t CRC32(uint32_t crc, const void *data, uint32_t len)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    crc = ~crc;
    for (; len >= 4; len -= 4, bytes += 4) {
        // The word is put together byte by byte, so the result does not depend on the machine's
        // byte order or on the alignment of data.
        crc ^= uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
               uint32_t(bytes[3]) << 24;
        // The lowest byte came first and has three more bytes behind it, so it uses table 3, while
        // the last byte uses table 0.
        crc = crcTables[3][crc & 0xFF] ^ crcTables[2][(crc >> 8) & 0xFF] ^
              crcTables[1][(crc >> 16) & 0xFF] ^ crcTables[0][crc >> 24];
    }
    // Takes the 0 to 3 bytes left over. For 46 bytes the loop above runs 11 times and this one
    // twice.
    for (; len > 0; len--, bytes++) {
        crc = (crc >> 8) ^ crcTables[0][(crc ^ *bytes) & 0xFF];
    }
    return ~crc;
}

// Returns the length of the frame, or 0 when it does not fit into dest.
uint16_t EncodePacket(PacketInfo packet, uint8_t *dest, uint16_t destsize)
{
    // Must come before the subtraction below, which would otherwise go negative and wrap to a
    // large size as a uint16_t.
    if (destsize < frame_overhead) {
        return 0;
    }
    // The payload is written in its final place, behind the header, and is offered only the room
    // that leaves space for the checksum.
    const int16_t payloadSize =
        encodePayload(packet, dest + header_size, destsize - frame_overhead);
    if (payloadSize < 0 || frame_overhead + payloadSize > destsize) {
        return 0;
    }
    const uint16_t length = frame_overhead + payloadSize;
    dest[0] = header;
    storeLittleEndian(dest + 1, length);
    dest[3] = static_cast<uint8_t>(packet.type);
    // Has to be last, because the checksum covers the marker, length and type as well as the
    // payload. With a payload of 42 bytes the length is 50 and the CRC spans bytes 0 to 45.
    storeLittleEndian(dest + length - checksum_size, CRC32(0, dest, length - checksum_size));
    return length;
}

// Returns how many bytes from the start of buf are finished with, and sets the type to None when
// they held no packet. The caller drops that many bytes and calls again with the rest; 0 means
// that more data is needed first.
uint16_t DecodeBuffer(const uint8_t *buf, uint16_t len, PacketInfo *info)
{
    info->type = PacketType::None;
    if (len == 0) {
        return 0;
    }
    const auto *start = static_cast<const uint8_t *>(std::memchr(buf, header, len));
    // Without a marker nothing here can begin a frame, so all of it is dropped.
    if (start == nullptr) {
        return len;
    }
    const auto k = static_cast<uint16_t>(start - buf);
    const uint16_t remaining = len - k;
    // Gives up only the bytes before the marker; the beginning of the frame stays for the next
    // call.
    if (remaining < header_size) {
        return k;
    }
    const uint16_t length = loadLittleEndian<uint16_t>(start + 1);
    // A length below 8 cannot belong to a frame and would make the sizes computed below negative.
    // Only the marker byte is skipped, since a real frame may start right behind it.
    if (length < frame_overhead) {
        return k + 1;
    }
    // The frame is still arriving. With the marker at offset 3, a length of 50 and 40 bytes in
    // buf, 37 remain, so 3 is returned and the partial frame is kept.
    if (remaining < length) {
        return k;
    }
    const uint32_t checksum = loadLittleEndian<uint32_t>(start + length - checksum_size);
    // The marker value can also occur inside a payload, so a mismatch may just be a false start.
    // The search resumes one byte on instead of skipping the claimed length, which might contain a
    // real frame.
    if (CRC32(0, start, length - checksum_size) != checksum) {
        return k + 1;
    }
    const auto type = static_cast<PacketType>(start[3]);
    // A frame too short for its record is treated as a false start, so that no decoder reads
    // beyond it and no record is made up from missing bytes.
    if (length - frame_overhead < payloadWireSize(type)) {
        return k + 1;
    }
    // Set before decodePayload, which picks the decoder by it. Up to this point the type stays
    // None, so the early returns report no packet.
    info->type = type;
    decodePayload(start + header_size, info);
    // Covers the skipped bytes and the whole frame, so the next call starts right behind it.
    return k + length;
}

}
