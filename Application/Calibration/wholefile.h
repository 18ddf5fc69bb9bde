#pragma once

#include <string>

// Replaces the file's contents only once all of them are on disk: a failed write leaves the
// earlier file (or none) instead of a truncated one. False when the file could not be written.
bool writeWholeFile(const std::string &filename, const std::string &contents);
