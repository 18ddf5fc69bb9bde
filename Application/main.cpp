#include "appwindow.h"
#include "filesizesignal.h"
#include "icontheme.h"
#include "startsize.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    treatFileSizeLimitAsFullDisk();
    QApplication app(argc, argv);
    IconTheme::useDesktopTheme();

    AppWindow window;
    // After the window has restored its stored geometry.
    const QSize size(1280, 800);
    window.resize(size);
    // Where the window and its frame would not fit, it fills the screen, title bar included.
    if (StartSize::needsMaximising(size, window.screen()->availableGeometry().size())) {
        window.showMaximized();
    } else {
        window.show();
    }

    app.exec();
    return 0;
}
