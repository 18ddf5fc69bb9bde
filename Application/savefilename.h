#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks, in Qt's own dialog, for a file to save, and returns the name of the file that will be
// written (`written` turns the chosen name into it: an extension added or replaced), or nothing
// when cancelled. The question whether to replace an existing file is asked about that file, not
// about the name as typed; answering no offers the dialog again.
QString chooseSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                           const std::function<QString(const QString &chosen)> &written);
