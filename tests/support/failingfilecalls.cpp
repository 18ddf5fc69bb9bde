/*
 * Defines rename(), link() and unlink() itself, and each asks the active refusals for an error
 * number before it goes on to the real function. Zero means no refusal. With no FailingFileCalls
 * alive, active is null and the calls pass straight through.
 */
#include "failingfilecalls.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <cerrno>
#include <map>
#include <string>

// The program's calls of rename(), link() and unlink() land here, ahead of the C library, because
// the test executable itself defines them; the real ones are found behind it.

namespace {

// Calls of one kind, counted, of which the numbered ones fail.
struct CountedCalls
{
    int calls = 0;
    std::map<int, int> errors;

    // Counts the call even when it succeeds. With errors holding only {2, EACCES}, the first call
    // returns 0, the second EACCES and the third 0 again.
    int nextRefusal()
    {
        const auto refusal = errors.find(++calls);
        return refusal == errors.end() ? 0 : refusal->second;
    }
};

struct Refusals
{
    std::string folder;
    CountedCalls renames;
    CountedCalls unlinks;
    int linkError = 0;

    // A prefix test on the text of the path. The folder ends in a slash, so "/tmp/a/" matches
    // "/tmp/a/x" but not "/tmp/ab/x"; a relative path never matches.
    bool concerns(const char *path) const { return std::string(path).rfind(folder, 0) == 0; }
};

Refusals *active = nullptr;

template <typename Function> Function next(const char *name)
{
    // RTLD_NEXT skips this executable's own definition, which would otherwise call itself without
    // end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int renameRefusal(const char *from, const char *to)
{
    if (!active || !(active->concerns(from) || active->concerns(to))) {
        return 0;
    }
    // A rename with both paths in the folder still counts once.
    return active->renames.nextRefusal();
}

int linkRefusal(const char *from, const char *to)
{
    return active && (active->concerns(from) || active->concerns(to)) ? active->linkError : 0;
}

int unlinkRefusal(const char *path)
{
    return active && active->concerns(path) ? active->unlinks.nextRefusal() : 0;
}

using PathCall = int (*)(const char *);
using TwoPathCall = int (*)(const char *, const char *);

template <typename Call, typename... Paths> int refusedOrReal(int error, Call real, Paths... paths)
{
    // Fails as the C library does, with -1 and the reason in errno.
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real(paths...);
}

}

extern "C" int rename(const char *from, const char *to) noexcept
{
    static const auto real = next<TwoPathCall>("rename");
    return refusedOrReal(renameRefusal(from, to), real, from, to);
}

extern "C" int link(const char *from, const char *to) noexcept
{
    static const auto real = next<TwoPathCall>("link");
    return refusedOrReal(linkRefusal(from, to), real, from, to);
}

extern "C" int unlink(const char *path) noexcept
{
    static const auto real = next<PathCall>("unlink");
    return refusedOrReal(unlinkRefusal(path), real, path);
}

FailingFileCalls::FailingFileCalls(const QString &folder)
{
    // The program renames under the resolved path.
    const QString resolved = QDir(folder).canonicalPath() + '/';
    active = new Refusals{QFile::encodeName(resolved).toStdString(), {}, {}, 0};
}

FailingFileCalls::~FailingFileCalls()
{
    delete active;
    active = nullptr;
}

void FailingFileCalls::failRename(int call, int error)
{
    active->renames.errors[call] = error;
}

void FailingFileCalls::failUnlink(int call, int error)
{
    active->unlinks.errors[call] = error;
}

void FailingFileCalls::failLinks(int error)
{
    active->linkError = error;
}
