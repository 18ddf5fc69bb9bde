#include "failingfilecalls.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <cerrno>
#include <map>
#include <string>

// The program's calls of rename() and link() land here, ahead of the C library, because the test
// executable itself defines them; the real ones are found behind it.

namespace {

struct Refusals
{
    std::string folder;
    int renames = 0;
    std::map<int, int> renameErrors;
    int linkError = 0;

    bool concerns(const char *path) const { return std::string(path).rfind(folder, 0) == 0; }
};

Refusals *active = nullptr;

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int renameRefusal(const char *from, const char *to)
{
    if (!active || !(active->concerns(from) || active->concerns(to))) {
        return 0;
    }
    const auto refusal = active->renameErrors.find(++active->renames);
    return refusal == active->renameErrors.end() ? 0 : refusal->second;
}

int linkRefusal(const char *from, const char *to)
{
    return active && (active->concerns(from) || active->concerns(to)) ? active->linkError : 0;
}

using PathCall = int (*)(const char *, const char *);

int refusedOrReal(int error, PathCall real, const char *from, const char *to)
{
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real(from, to);
}

}

extern "C" int rename(const char *from, const char *to) noexcept
{
    static const auto real = next<PathCall>("rename");
    return refusedOrReal(renameRefusal(from, to), real, from, to);
}

extern "C" int link(const char *from, const char *to) noexcept
{
    static const auto real = next<PathCall>("link");
    return refusedOrReal(linkRefusal(from, to), real, from, to);
}

FailingFileCalls::FailingFileCalls(const QString &folder)
{
    // The program renames under the resolved path.
    const QString resolved = QDir(folder).canonicalPath() + '/';
    active = new Refusals{QFile::encodeName(resolved).toStdString(), 0, {}, 0};
}

FailingFileCalls::~FailingFileCalls()
{
    delete active;
    active = nullptr;
}

void FailingFileCalls::failRename(int call, int error)
{
    active->renameErrors[call] = error;
}

void FailingFileCalls::failLinks(int error)
{
    active->linkError = error;
}
