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
    }
    if (keptAside) {
        unlink(aside.c_str());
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
        if (keptAside && std::rename(aside.c_str(), name.c_str()) == 0) {
            keptAside = false;
        }
        fail(error);
    }
    replaced = true;
}

void ReplacementFile::restore()
{
    if (!replaced) {
        return;
    }
    if (keptAside) {
        if (std::rename(aside.c_str(), name.c_str()) == 0) {
            keptAside = false;
        }
    } else {
        unlink(name.c_str());
    }
    replaced = false;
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
    aside = temporary + ".old";
    if (link(name.c_str(), aside.c_str()) == 0) {
        keptAside = true;
        return;
    }
    // A file system without hard links: the old file moves aside, and the target is briefly absent.
    if (std::rename(name.c_str(), aside.c_str()) != 0) {
        fail(errno);
    }
    keptAside = true;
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
    throw std::runtime_error("Unable to write file " + name + ": " + std::strerror(error));
}
