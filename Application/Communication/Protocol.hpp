/*
 * Holds the records exchanged as packets and declares the functions that turn them into framed
 * bytes and back. To send, fill in PacketInfo::type and the matching union member, then pass the
 * whole to EncodePacket, which returns 0 when dest is too small. To receive, collect bytes in a
 * buffer, call DecodeBuffer, act on info->type and drop as many leading bytes as the call
 * returned. Encoder and Decoder handle such records one field at a time, so both directions must
 * use the same field order and widths.
 */
#pragma once

#include <cstdint>

namespace Protocol {

static constexpr uint16_t FirmwareChunkSize = 256;

// Types such as Ack, Nack, ClearFlash, PerformFirmwareUpdate and RequestDeviceLimits have no
// member in PacketInfo's union: the type alone is the message.
enum class PacketType : uint8_t
{
    None = 0,
    Datapoint = 1,
    SweepSettings = 2,
    Status = 3,
    ManualControl = 4,
    DeviceInfo = 5,
    FirmwarePacket = 6,
    Ack = 7,
    ClearFlash = 8,
    PerformFirmwareUpdate = 9,
    Nack = 10,
    Reference = 11,
    Generator = 12,
    SpectrumAnalyzerSettings = 13,
    SpectrumAnalyzerResult = 14,
    RequestDeviceLimits = 15,
    DeviceLimits = 16,
};

// Packed by Encoder these fields take 32 + 8 + 2 = 42 bytes, while sizeof is usually 48 because of
// alignment, so sizeof must not serve as a payload length.
typedef struct _datapoint
{
    float real_S11, imag_S11;
    float real_S21, imag_S21;
    float real_S12, imag_S12;
    float real_S22, imag_S22;
    uint64_t frequency;
    uint16_t pointNum;
} Datapoint;

typedef struct _sweepSettings
{
    uint64_t f_start;
    uint64_t f_stop;
    // Has the same 16 bits as Datapoint::pointNum and DeviceLimits::maxPoints, which caps a sweep
    // at 65535 points; widen all three together.
    uint16_t points;
    uint32_t if_bandwidth;
    int16_t cdbm_excitation;
    uint8_t excitePort1 : 1;
    uint8_t excitePort2 : 1;
    uint8_t suppressPeaks : 1;
} SweepSettings;

typedef struct _referenceSettings
{
    uint32_t ExtRefOuputFreq;
    uint8_t AutomaticSwitch : 1;
    uint8_t UseExternalRef : 1;
} ReferenceSettings;

typedef struct _generatorSettings
{
    uint64_t frequency;
    int16_t cdbm_level;
    uint8_t activePort;
} GeneratorSettings;

typedef struct _deviceInfo
{
    uint16_t FW_major;
    uint16_t FW_minor;
    char HW_Revision;
    uint8_t extRefAvailable : 1;
    uint8_t extRefInUse : 1;
    uint8_t FPGA_configured : 1;
    uint8_t source_locked : 1;
    uint8_t LO1_locked : 1;
    uint8_t ADC_overload : 1;
    struct
    {
        uint8_t source;
        uint8_t LO1;
        uint8_t MCU;
    } temperatures;
} DeviceInfo;

typedef struct _manualstatus
{
    int16_t port1min, port1max;
    int16_t port2min, port2max;
    int16_t refmin, refmax;
    float port1real, port1imag;
    float port2real, port2imag;
    float refreal, refimag;
    uint8_t temp_source;
    uint8_t temp_LO;
    uint8_t source_locked : 1;
    uint8_t LO_locked : 1;
} ManualStatus;

typedef struct _manualControl
{
    // These four fields use 6 bits. Encoder::add closes a partly filled byte before a whole field,
    // so moving bit fields between whole fields changes the packed size.
    uint8_t SourceHighCE : 1;
    uint8_t SourceHighRFEN : 1;
    uint8_t SourceHighPower : 2;
    uint8_t SourceHighLowpass : 2;
    uint64_t SourceHighFrequency;
    uint8_t SourceLowEN : 1;
    uint8_t SourceLowPower : 2;
    uint32_t SourceLowFrequency;
    // Seven bits is the most that one addBits or getBits call accepts; an eighth would make them
    // return false and 0.
    uint8_t attenuator : 7;
    uint8_t SourceHighband : 1;
    uint8_t AmplifierEN : 1;
    uint8_t PortSwitch : 1;
    uint8_t LO1CE : 1;
    uint8_t LO1RFEN : 1;
    uint64_t LO1Frequency;
    uint8_t LO2EN : 1;
    uint32_t LO2Frequency;
    uint8_t Port1EN : 1;
    uint8_t Port2EN : 1;
    uint8_t RefEN : 1;
    uint32_t Samples;
    uint8_t WindowType : 2;
} ManualControl;

typedef struct _spectrumAnalyzerSettings
{
    uint64_t f_start;
    uint64_t f_stop;
    uint32_t RBW;
    uint16_t pointNum;
    uint8_t WindowType : 2;
    uint8_t SignalID : 1;
    uint8_t Detector : 3;
} SpectrumAnalyzerSettings;

typedef struct _spectrumAnalyzerResult
{
    float port1;
    float port2;
    uint64_t frequency;
    uint16_t pointNum;
} SpectrumAnalyzerResult;

// Each limit has the integer type of the setting it bounds, for example minIFBW and
// SweepSettings::if_bandwidth, so they compare without conversion.
typedef struct _deviceLimits
{
    uint64_t minFreq;
    uint64_t maxFreq;
    uint32_t minIFBW;
    uint32_t maxIFBW;
    uint16_t maxPoints;
    int16_t cdbm_min;
    int16_t cdbm_max;
    uint32_t minRBW;
    uint32_t maxRBW;
} DeviceLimits;

typedef struct _firmwarePacket
{
    uint32_t address;
    // There is no length field, so nothing in the record tells how many of the 256 bytes are
    // meaningful.
    uint8_t data[FirmwareChunkSize];
} FirmwarePacket;

// Only the member named by type is meaningful.
typedef struct _packetinfo
{
    PacketType type;
    // The union is at least as large as FirmwarePacket, 4 + 256 = 260 bytes, even for an Ack, and
    // EncodePacket copies it by value.
    union {
        Datapoint datapoint;
        SweepSettings settings;
        ReferenceSettings reference;
        GeneratorSettings generator;
        DeviceInfo info;
        ManualControl manual;
        FirmwarePacket firmware;
        ManualStatus status;
        SpectrumAnalyzerSettings spectrumSettings;
        SpectrumAnalyzerResult spectrumResult;
        DeviceLimits limits;
    };
} PacketInfo;

// The CRC-32 of zlib and Ethernet, continuing from a previous result (0 to start).
uint32_t CRC32(uint32_t crc, const void *data, uint32_t len);

// Writes the frame of packet into dest and returns its length, or 0 if it does not fit.
uint16_t EncodePacket(PacketInfo packet, uint8_t *dest, uint16_t destsize);

// Looks for the next frame in the first len bytes of buf and returns how many bytes at the front
// of buf the caller is to discard; info->type is PacketType::None unless a frame was decoded.
uint16_t DecodeBuffer(const uint8_t *buf, uint16_t len, PacketInfo *info);

}
