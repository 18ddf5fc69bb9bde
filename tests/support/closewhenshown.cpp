// Preloaded into the program: closes its main window as soon as it shows, as a person would, so
// that the program ends as it does for users and stores what it stores at close.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

namespace {

void closeMainWindowWhenShown()
{
    auto poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll]() {
        for (auto widget : QApplication::topLevelWidgets()) {
            auto window = qobject_cast<QMainWindow *>(widget);
            if (window && window->isVisible()) {
                poll->stop();
                window->close();
                return;
            }
        }
    });
    poll->start(50);
}

}

Q_COREAPP_STARTUP_FUNCTION(closeMainWindowWhenShown)
