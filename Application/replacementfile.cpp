#include "replacementfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

ReplacementFile::ReplacementFile(const std::string &name) : name(resolved(name))
{
    replaceableTargetExists();
    temporary = this->name + ".XXXXXX";
    descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        fail(errno);
    }
}

ReplacementFile::~ReplacementFile()
{
    if (!replaced) {
        closeDescriptor();
        unlink(temporary.c_str());
    } else if (aside == Aside::EarlierFile) {
        unlink(asideName.c_str());
    }
}

void ReplacementFile::write(std::string_view text)
{
    while (!text.empty()) {
        const auto written = ::write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ReplacementFile::finish()
{
    giveModeOfExistingFile();
    if (fsync(descriptor) != 0) {
        fail(errno);
    }
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (closed != 0) {
        fail(errno);
    }
}

void ReplacementFile::replace()
{
    keepExistingFileAside();
    if (std::rename(temporary.c_str(), name.c_str()) != 0) {
        const int error = errno;
        putEarlierFileBack();
        fail(error);
    }
    replaced = true;
    // The name now holds the new file, so the second link is the earlier file's only one.
    if (aside == Aside::SecondLink) {
        aside = Aside::EarlierFile;
    }
}

void ReplacementFile::restore()
{
    if (!replaced) {
        return;
    }
    replaced = false;
    if (aside == Aside::Nothing) {
        removeNewFile();
        return;
    }
    putEarlierFileBack();
    // Left beside the other earlier files of a set, the new file would pass for the earlier one.
    if (aside == Aside::KeptForTheUser) {
        removeNewFile();
    }
}

std::string ReplacementFile::keptAs() const
{
    return aside == Aside::KeptForTheUser ? asideName : std::string();
}

// Through a symbolic link to the file it names, which keeps the link.
std::string ReplacementFile::resolved(const std::string &name)
{
    std::unique_ptr<char, decltype(&std::free)> path(realpath(name.c_str(), nullptr), &std::free);
    return path ? std::string(path.get()) : name;
}

// A new file gets the permissions a plain create would give it, a replaced one keeps its own.
void ReplacementFile::giveModeOfExistingFile()
{
    struct stat existing;
    mode_t mode;
    if (stat(name.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(descriptor, mode);
}

// A second name keeps the old file while the target already holds the new one.
void ReplacementFile::keepExistingFileAside()
{
    if (!replaceableTargetExists()) {
        return;
    }
    asideName = temporary + ".old";
    if (link(name.c_str(), asideName.c_str()) == 0) {
        aside = Aside::SecondLink;
        return;
    }
    // A file system without hard links: the old file moves aside, and the target is briefly absent.
    if (std::rename(name.c_str(), asideName.c_str()) != 0) {
        fail(errno);
    }
    aside = Aside::EarlierFile;
}

// Renaming one link of a file onto another is a no-op that reports success, so a second link is
// dropped instead. An earlier file that cannot go back is the only copy left and stays aside.
void ReplacementFile::putEarlierFileBack()
{
    if (aside == Aside::SecondLink) {
        unlink(asideName.c_str());
        aside = Aside::Nothing;
    } else if (aside == Aside::EarlierFile) {
        aside = std::rename(asideName.c_str(), name.c_str()) == 0 ? Aside::Nothing
                                                                  : Aside::KeptForTheUser;
    }
}

void ReplacementFile::removeNewFile()
{
    newFileLeft = unlink(name.c_str()) != 0;
}

// Fails when what the name holds cannot be replaced by a file.
bool ReplacementFile::replaceableTargetExists() const
{
    struct stat existing;
    if (stat(name.c_str(), &existing) != 0) {
        return false;
    }
    if (S_ISDIR(existing.st_mode)) {
        fail(EISDIR);
    }
    if (access(name.c_str(), W_OK) != 0) {
        fail(errno);
    }
    return true;
}

void ReplacementFile::closeDescriptor()
{
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

void ReplacementFile::fail(int error) const
{
    std::string text = "Unable to write file " + name + ": " + std::strerror(error);
    if (aside == Aside::KeptForTheUser) {
        text += ". The earlier file is kept as " + asideName + ".";
    }
    throw std::runtime_error(text);
}
