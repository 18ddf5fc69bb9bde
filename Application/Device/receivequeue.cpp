#include "receivequeue.h"

#include <utility>

ReceiveQueue::ReceiveQueue(std::size_t limit) : limit(limit)
{
    waiting.reserve(1024);
}

bool ReceiveQueue::push(const Record &record)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Dropping the newest keeps what was delivered and what follows each a gapless run. The loss
    // of the connection is reported whatever waits.
    if (waiting.size() >= limit && record.kind != Record::Kind::ConnectionLost) {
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
