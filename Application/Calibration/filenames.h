#pragma once

#include <QString>

// The names of the calibration's files, derived from the name a user chose.
namespace FileNames {

// The chosen name up to its extension, which the file name's last dot starts; a dot in a directory
// name never counts.
QString baseName(const QString &filename);

// The chosen name as it is when it has an extension, otherwise with the given one (".calkit").
QString withDefaultExtension(const QString &filename, const QString &extension);

}
