#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Asks, in Qt's own dialog, for a file to save, and returns the name of the file that will be
// written (`written` turns the chosen name into the files a save writes, that file first: an
// extension added or replaced), or nothing when cancelled. The question whether to replace an
// existing file is asked about the first of those files that exists, not about the name as typed;
// answering no offers the dialog again.
QString chooseSaveFileName(QWidget *parent, const QString &caption, const QString &filter,
                           const std::function<QStringList(const QString &chosen)> &written);
