#include "receivequeue.h"

#include <limits>
#include <utility>

namespace {

// How many records may wait before one of this kind is dropped. Dropping the newest keeps what
// was delivered and what follows each a gapless run. The loss of the connection is reported
// whatever waits.
std::size_t roomFor(ReceiveQueue::Record::Kind kind, std::size_t limit, std::size_t reserve)
{
    using Kind = ReceiveQueue::Record::Kind;
    switch (kind) {
    case Kind::Datapoint:
    case Kind::SpectrumResult:
        return limit;
    case Kind::ConnectionLost:
        return std::numeric_limits<std::size_t>::max();
    default:
        return limit + reserve;
    }
}

}

ReceiveQueue::ReceiveQueue(std::size_t limit, std::size_t reserve) : limit(limit), reserve(reserve)
{
    waiting.reserve(1024);
}

bool ReceiveQueue::push(const Record &record)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (waiting.size() >= limit && waiting.size() >= roomFor(record.kind, limit, reserve)) {
        ++dropped;
        return false;
    }
    waiting.push_back(record);
    return !std::exchange(consumerAwake, true);
}

bool ReceiveQueue::take(std::vector<Record> &batch)
{
    batch.clear();
    std::lock_guard<std::mutex> lock(mutex);
    waiting.swap(batch);
    consumerAwake = !batch.empty();
    return consumerAwake;
}

std::size_t ReceiveQueue::takeDropped()
{
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(dropped, 0);
}
