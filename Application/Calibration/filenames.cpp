/*
 * Compares the last dot with the last slash, so cal.v2/kit has no extension and gets the default.
 */
#include "filenames.h"

namespace FileNames {

QString baseName(const QString &filename)
{
    const int dot = filename.lastIndexOf('.');
    return dot > filename.lastIndexOf('/') ? filename.left(dot) : filename;
}

QString withDefaultExtension(const QString &filename, const QString &extension)
{
    return baseName(filename) == filename ? filename + extension : filename;
}

}
