/*
 * Keeps the state in file-wide variables because Qt's message handler is a plain function with no
 * object to refer to. The constructor swaps the handler in, the destructor puts the previous one
 * back, and one mutex guards the list between them.
 */
#include "debuglog.h"

#include <mutex>

namespace {

std::mutex mutex;
QStringList recorded;
QtMessageHandler previous = nullptr;

}

DebugLog::DebugLog()
{
    // The handler waits for the lock, so it never finds the previous one unset.
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
    previous = qInstallMessageHandler(&DebugLog::handle);
}

DebugLog::~DebugLog()
{
    std::lock_guard<std::mutex> lock(mutex);
    qInstallMessageHandler(previous);
    recorded.clear();
}

QStringList DebugLog::lines() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

QStringList DebugLog::startingWith(const QString &prefix) const
{
    QStringList found;
    // Iterates over a copy from lines(), which takes the lock itself; holding the non-recursive
    // mutex here as well would deadlock.
    for (const QString &line : lines()) {
        if (line.startsWith(prefix)) {
            found << line;
        }
    }
    return found;
}

void DebugLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (type == QtDebugMsg) {
        recorded << message;
    }
    previous(type, context, message);
}
