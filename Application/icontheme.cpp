/*
 * Decides between theme icons and the program's own files: useDesktopTheme records the fallback it
 * sets, and desktopOrOwn compares that record with the current theme name on every call.
 */
#include "icontheme.h"

#include <QGuiApplication>

namespace IconTheme {

namespace {

const QString fallbackTheme = "Adwaita";
// What the program named itself; empty while the desktop's own choice is in force.
QString chosenByProgram;

bool desktopNamedTheTheme()
{
    // A current name that differs from the recorded fallback was set later and counts as the
    // desktop's.
    return chosenByProgram.isEmpty() || QIcon::themeName() != chosenByProgram;
}

}

void useDesktopTheme()
{
    if (QGuiApplication::platformName() == "offscreen") {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << "/usr/share/icons");
    }
    const auto theme = QIcon::themeName();
    if (theme.isEmpty() || theme == "hicolor") {
        QIcon::setThemeName(fallbackTheme);
        chosenByProgram = fallbackTheme;
    }
}

QIcon desktopOrOwn(const QString &themeName, const QString &ownFile)
{
    if (desktopNamedTheTheme() && QIcon::hasThemeIcon(themeName)) {
        return QIcon::fromTheme(themeName);
    }
    return QIcon(ownFile);
}

}
