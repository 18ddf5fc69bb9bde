/*
 * Measures the protocol code on datapoint packets: decoding a stream of frames, computing the
 * checksum of one frame, and encoding one packet. The input is built with the protocol's own
 * encoder before timing starts. Results are reported as rates, in frames or bytes per second.
 */
#include "Communication/Protocol.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

Protocol::PacketInfo datapoint(uint16_t pointNum)
{
    Protocol::PacketInfo p{};
    p.type = Protocol::PacketType::Datapoint;
    // The values fill the fields in declaration order, so reordering Datapoint's fields would
    // shift them. Point 123, for example, gets the frequency 1123000.
    p.datapoint = {0.5f,    -0.25f, 0.125f,
                   0.75f,   -0.5f,  0.0625f,
                   0.9f,    -0.1f,  1000000ULL + 1000ULL * pointNum,
                   pointNum};
    return p;
}

// Back to back, as a sweep arrives; short enough for one DecodeBuffer length.
std::vector<uint8_t> datapointStream(int frames)
{
    std::vector<uint8_t> stream;
    uint8_t frame[64];
    for (int i = 0; i < frames; i++) {
        const uint16_t length = Protocol::EncodePacket(datapoint(i), frame, sizeof(frame));
        // Only the encoded length is appended, so no unused buffer bytes come between frames.
        stream.insert(stream.end(), frame, frame + length);
    }
    return stream;
}

void DecodeDatapointStream(benchmark::State &state)
{
    // At no more than 64 bytes a frame, this is at most 64000 bytes, below the 65535 that 16 bits
    // can hold.
    const std::vector<uint8_t> stream = datapointStream(1000);
    int64_t frames = 0;
    for (auto _ : state) {
        size_t offset = 0;
        Protocol::PacketInfo info;
        while (offset < stream.size()) {
            // The return value is the number of bytes consumed. It must not be 0, or the loop
            // would never end.
            offset += Protocol::DecodeBuffer(stream.data() + offset, stream.size() - offset, &info);
            benchmark::DoNotOptimize(info);
            frames++;
        }
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeDatapointStream);

// The checksum over one datapoint frame, as the decoder computes it for every frame.
void ChecksumOfADatapointFrame(benchmark::State &state)
{
    uint8_t frame[64];
    const uint16_t length = Protocol::EncodePacket(datapoint(7), frame, sizeof(frame));
    int64_t bytes = 0;
    for (auto _ : state) {
        // The last four bytes hold the checksum itself and are left out.
        benchmark::DoNotOptimize(Protocol::CRC32(0, frame, length - 4u));
        bytes += length - 4;
    }
    state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kIsRate);
}
BENCHMARK(ChecksumOfADatapointFrame);

void EncodeDatapoint(benchmark::State &state)
{
    const Protocol::PacketInfo packet = datapoint(123);
    uint8_t dest[1024];
    int64_t frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Protocol::EncodePacket(packet, dest, sizeof(dest)));
        // Makes the bytes written to dest count as used, so that the writes are not optimised
        // away.
        benchmark::ClobberMemory();
        frames++;
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(EncodeDatapoint);

}
