#pragma once

#include "Communication/Protocol.hpp"

#include <QString>

#include <cstddef>
#include <mutex>
#include <vector>

// Hands what the receive path decodes over to the GUI thread in batches, in arrival order. The
// receive side appends under a short lock and learns whether the consumer must be woken; the
// consumer swaps the whole backlog out at once.
class ReceiveQueue
{
public:
    struct Record
    {
        enum class Kind
        {
            Datapoint,
            ManualStatus,
            SpectrumResult,
            DeviceInfo,
            Ack,
            Nack,
            LogLine,
            ConnectionLost,
        };
        Kind kind;
        union {
            Protocol::Datapoint datapoint;
            Protocol::ManualStatus status;
            Protocol::SpectrumAnalyzerResult spectrum;
        };
        QString line;

        explicit Record(Kind kind) : kind(kind), datapoint{} {}
    };

    // Beyond this many waiting records new measurements are dropped: about 2.7 s of a full-speed
    // link while the GUI thread is held up.
    static constexpr std::size_t defaultLimit = 65536;
    // Room beyond the limit for everything else (answers, reports, log lines), which must not be
    // lost. The instrument sends those at a few per second and answers only what the GUI thread
    // sent, so they fill it only when the instrument floods; then they are dropped too. A log line
    // holds at most one receive buffer, so the reserve stays within a few tens of megabytes.
    static constexpr std::size_t defaultReserve = 8192;

    explicit ReceiveQueue(std::size_t limit = defaultLimit, std::size_t reserve = defaultReserve);

    // Any thread. True when the consumer is to be woken: it was idle.
    bool push(const Record &record);
    // The consumer: replaces `batch` with every waiting record. An empty result makes the
    // consumer idle again, so that the next record wakes it.
    bool take(std::vector<Record> &batch);
    // Records dropped since the last call.
    std::size_t takeDropped();

private:
    std::mutex mutex;
    std::vector<Record> waiting;
    std::size_t limit;
    std::size_t reserve;
    std::size_t dropped = 0;
    bool consumerAwake = false;
};
