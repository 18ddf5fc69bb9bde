/*
 * Prepares a suite's process in two stages: the environment and message handler before the
 * application object exists, since Qt reads its platform choice on construction, the icon theme
 * after. The handler counts warnings that reach it, and failingWarnings() turns a count above zero
 * into exit code 1.
 */
#include "testmain.h"

#include "filesizesignal.h"
#include "icontheme.h"

#include <QTemporaryDir>

#include <atomic>
#include <cstdio>

namespace TestSupport {

namespace {

// Atomic because Qt may call a message handler from several threads at once.
std::atomic<int> badWarnings{0};
QtMessageHandler previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains("No matching signal")) {
        ++badWarnings;
    }
    previousHandler(type, context, message);
}

}

void prepareEnvironment()
{
    treatFileSizeLimitAsFullDisk();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until the process ends; removed with it.
    static QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    previousHandler = qInstallMessageHandler(recordWarnings);
}

void prepareApplication()
{
    IconTheme::useDesktopTheme();
}

int failingWarnings()
{
    if (badWarnings > 0) {
        std::fprintf(stderr, "FAIL: %d warning(s) about unconnected form slots\n",
                     badWarnings.load());
        return 1;
    }
    return 0;
}

}
