#include "wholefile.h"

#include "replacementfile.h"

#include <memory>
#include <stdexcept>

namespace {

// Two names of one file would leave it holding only the contents written last.
WholeFilesResult refusalOfSharedFiles(const std::vector<WholeFile> &files)
{
    std::vector<std::string> resolved;
    for (const auto &file : files) {
        resolved.push_back(ReplacementFile::resolved(file.name));
    }
    for (std::size_t later = 1; later < files.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (resolved[earlier] == resolved[later]) {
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
        const std::string kept = written[i]->keptAs();
        if (!kept.empty()) {
            text += " The earlier " + files[i].name + " is kept as " + kept + ".";
        }
        if (written[i]->newFileRemains()) {
            text += " The new " + files[i].name +
                    " could not be removed and does not belong with the earlier files.";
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
            return {file.name, std::string()};
        }
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        try {
            written[i]->replace();
        } catch (const std::runtime_error &) {
            for (std::size_t earlier = i; earlier-- > 0;) {
                written[earlier]->restore();
            }
            return {files[i].name, undoneText(files, written)};
        }
    }
    return {};
}

WholeFilesResult writeWholeFile(const std::string &filename, const std::string &contents)
{
    return writeWholeFiles({{filename, contents}});
}
