#pragma once

#include <QStringList>
#include <QtGlobal>

// Records the debug lines logged from any thread while it lives; one at a time. Every message
// still reaches the handler that was installed before.
class DebugLog
{
public:
    DebugLog();
    ~DebugLog();
    DebugLog(const DebugLog &) = delete;
    DebugLog &operator=(const DebugLog &) = delete;

    QStringList lines() const;
    // The lines that begin with `prefix`, in the order logged.
    QStringList startingWith(const QString &prefix) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
};
