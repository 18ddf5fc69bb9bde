#pragma once

#include <string>
#include <vector>

struct WholeFile
{
    std::string name;
    std::string contents;
};

// Replaces the files' contents only once all of them are on disk, and either every file or none:
// a failed write leaves the earlier files (or none) instead of truncated ones or a broken set.
// Returns the name of a file that could not be written, empty when all were.
std::string writeWholeFiles(const std::vector<WholeFile> &files);

// False when the file could not be written.
bool writeWholeFile(const std::string &filename, const std::string &contents);
