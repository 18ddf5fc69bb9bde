/*
 * Writes a group of files in three stages, so that trouble while writing shows before any file is
 * replaced. writeWholeFiles first refuses names that meet in one file, then prepares the complete
 * contents of every file, and only then starts replacing. If a replacement fails, those already
 * made are restored in reverse order, and whatever could not be undone is reported in the notes.
 */
#include "wholefile.h"

#include "replacementfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Where a name ends once symbolic links are followed: its folder, told by device and inode since
// a second mount shows one folder under two paths, and its own name in that folder.
struct Entry
{
    std::string path;
    bool folderKnown = false;
    dev_t device = 0;
    ino_t folder = 0;

    bool operator==(const Entry &other) const
    {
        // Unless both folders are known, only the text of the paths can be compared.
        if (!folderKnown || !other.folderKnown) {
            return path == other.path;
        }
        // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole path is taken
        // as the leaf.
        const auto leaf = [](const std::string &path) { return path.substr(path.rfind('/') + 1); };
        return device == other.device && folder == other.folder && leaf(path) == leaf(other.path);
    }
};

Entry entryOf(const std::string &name)
{
    Entry entry;
    entry.path = ReplacementFile::resolved(name);
    const auto slash = entry.path.rfind('/');
    // The name kit gives the folder "." and /kit gives "/", where a plain substr up to the slash
    // would be empty.
    const std::string folder =
        slash == std::string::npos ? "." : entry.path.substr(0, std::max<std::size_t>(slash, 1));
    struct stat status;
    if (stat(folder.c_str(), &status) == 0) {
        entry.folderKnown = true;
        entry.device = status.st_dev;
        entry.folder = status.st_ino;
    }
    return entry;
}

// Two names of one file would leave it holding only the contents written last. Hard links are
// told apart: each name gets a new file of its own.
WholeFilesResult refusalOfSharedFiles(const std::vector<WholeFile> &files)
{
    std::vector<Entry> entries;
    for (const auto &file : files) {
        entries.push_back(entryOf(file.name));
    }
    for (std::size_t later = 1; later < files.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (entries[earlier] == entries[later]) {
                return {files[later].name, " The names " + files[earlier].name + " and " +
                                               files[later].name +
                                               " refer to the same file, so nothing was written."};
            }
        }
    }
    return {};
}

std::string undoneText(const std::vector<WholeFile> &files,
                       const std::vector<std::unique_ptr<ReplacementFile>> &written)
{
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        // Index i means the same file in both vectors, because the replacements were pushed in the
        // order of files.
        const std::string kept = written[i]->keptAs();
        if (!kept.empty()) {
            text += " The earlier " + files[i].name + " is kept as " + kept + ".";
        }
        if (written[i]->newFileRemains()) {
            text += " The new " + files[i].name +
                    " could not be removed and is left over from this unfinished save.";
        }
    }
    return text;
}

}

WholeFilesResult writeWholeFiles(const std::vector<WholeFile> &files)
{
    if (const auto refused = refusalOfSharedFiles(files); !refused.written()) {
        return refused;
    }
    std::vector<std::unique_ptr<ReplacementFile>> written;
    for (const auto &file : files) {
        try {
            written.push_back(std::make_unique<ReplacementFile>(file.name));
            written.back()->write(file.contents);
            written.back()->finish();
        } catch (const std::runtime_error &) {
            // No replace has run at this stage, so there is nothing to restore and nothing to
            // note.
            return {file.name, std::string()};
        }
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        try {
            written[i]->replace();
        } catch (const std::runtime_error &) {
            // Begins at i - 1, since replace threw for i itself. The decrement inside the
            // condition lets the unsigned index stop after 0: for i = 2 it restores 1, then 0.
            for (std::size_t earlier = i; earlier-- > 0;) {
                written[earlier]->restore();
            }
            // The notes are gathered after the restores, when it is known what they could not put
            // back.
            return {files[i].name, undoneText(files, written)};
        }
    }
    return {};
}

WholeFilesResult writeWholeFile(const std::string &filename, const std::string &contents)
{
    return writeWholeFiles({{filename, contents}});
}
