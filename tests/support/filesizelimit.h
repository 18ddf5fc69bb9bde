#pragma once

#include <sys/resource.h>

// Stands in for a full disk while it lives: the process may write at most limit bytes to any file.
// A write beyond fails instead of ending the process only because the suite starts as the program
// does (see TestSupport::prepareEnvironment).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit lower = previous;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit previous;
};
