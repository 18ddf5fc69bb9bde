#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>

// A real disk of a few kilobytes that fills up as any disk does, mounted in a folder of its own for
// as long as it lives; mounted with MS_RDONLY, it refuses every write. Mounting needs the right to
// mount: without it, mounted() is false and a test skips.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &size, unsigned long flags = 0)
        : isMounted(mount("tmpfs", QFile::encodeName(folder.path()).constData(), "tmpfs", flags,
                          QString("size=" + size).toLatin1().constData()) == 0)
    {}
    ~SmallDisk()
    {
        if (isMounted) {
            umount(QFile::encodeName(folder.path()).constData());
        }
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return isMounted; }
    QString path() const { return folder.path(); }
    QString filePath(const QString &name) const { return folder.filePath(name); }

private:
    QTemporaryDir folder;
    bool isMounted;
};
