#include "wholefile.h"

#include <QSaveFile>
#include <QString>

bool writeWholeFile(const std::string &filename, const std::string &contents)
{
    QSaveFile file(QString::fromStdString(filename));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto size = static_cast<qint64>(contents.size());
    // A commit does not notice that emptying the device's buffer failed: flushed here instead.
    if (file.write(contents.data(), size) != size || !file.flush()) {
        file.cancelWriting();
    }
    return file.commit();
}
