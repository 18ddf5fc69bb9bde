#include "appwindow.h"
#include "filesizesignal.h"
#include "startsize.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

namespace {

// Without a desktop that names an icon theme, Qt looks only in the fallback theme, which holds no
// action icons.
void useDesktopIconTheme()
{
    if (QGuiApplication::platformName() == "offscreen") {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << "/usr/share/icons");
    }
    const auto theme = QIcon::themeName();
    if (theme.isEmpty() || theme == "hicolor") {
        QIcon::setThemeName("Adwaita");
    }
}

}

int main(int argc, char *argv[])
{
    treatFileSizeLimitAsFullDisk();
    QApplication app(argc, argv);
    useDesktopIconTheme();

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
