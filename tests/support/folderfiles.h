#pragma once

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace FolderFiles {

// The random part of the name an earlier file is kept aside under.
inline const QRegularExpression &keptAsideSuffix()
{
    static const QRegularExpression suffix(R"(\.[A-Za-z0-9]{6}\.old$)");
    return suffix;
}

// Every file in the folder, sorted, as "name: what describe() makes of its contents", with the
// random part of a kept-aside name written as XXXXXX.
inline QStringList described(const QString &folder,
                             const std::function<QString(const QByteArray &)> &describe)
{
    QStringList files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(QDir(folder).filePath(name));
        const QByteArray contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        files << QString(name).replace(keptAsideSuffix(), ".XXXXXX.old") + ": " +
                     describe(contents);
    }
    return files;
}

// The full, resolved names of the files kept aside in the folder, sorted.
inline QStringList keptAside(const QString &folder)
{
    const QDir dir(QDir(folder).canonicalPath());
    QStringList kept;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (keptAsideSuffix().match(name).hasMatch()) {
            kept << dir.filePath(name);
        }
    }
    return kept;
}

}
