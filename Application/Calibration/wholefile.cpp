#include "wholefile.h"

#include "replacementfile.h"

#include <memory>
#include <stdexcept>

namespace {

std::string keptAsideText(const std::vector<WholeFile> &files,
                          const std::vector<std::unique_ptr<ReplacementFile>> &written)
{
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string kept = written[i]->keptAs();
        if (!kept.empty()) {
            text += " The earlier " + files[i].name + " is kept as " + kept + ".";
        }
    }
    return text;
}

}

WholeFilesResult writeWholeFiles(const std::vector<WholeFile> &files)
{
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
            return {files[i].name, keptAsideText(files, written)};
        }
    }
    return {};
}

WholeFilesResult writeWholeFile(const std::string &filename, const std::string &contents)
{
    return writeWholeFiles({{filename, contents}});
}
