#pragma once

#include <QIcon>
#include <QString>

namespace IconTheme {

// Where the desktop names no icon theme (a bare X session, offscreen), Qt looks only in a theme
// that holds no action icons: the program names a fallback theme then. Call once the application
// object exists.
void useDesktopTheme();

// The desktop theme's icon of that name where the desktop named a theme that has it, else the
// program's own icon from the given file. The fallback theme the program names draws some icons
// too faint for a toolbar, so its icons do not count.
QIcon desktopOrOwn(const QString &themeName, const QString &ownFile);

}
