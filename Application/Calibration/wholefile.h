#pragma once

#include <string>
#include <vector>

struct WholeFile
{
    std::string name;
    std::string contents;
};

// What writing files whole left undone.
struct WholeFilesResult
{
    // A file that could not be written; empty when every file was.
    std::string unwritten;
    // Sentences, each after a blank, that say why nothing was written, or what a failed write
    // could not undo: where earlier files that could not be put back under their own names are
    // kept instead, and which new files could not be removed; empty when there is nothing to add.
    std::string notes;

    bool written() const { return unwritten.empty(); }
};

// Replaces the files' contents only once all of them are on disk, and either every file or none:
// a failed write leaves the earlier files (or none) instead of truncated ones or a broken set.
// Names that lead to one file are refused before anything is written.
WholeFilesResult writeWholeFiles(const std::vector<WholeFile> &files);

WholeFilesResult writeWholeFile(const std::string &filename, const std::string &contents);
