#pragma once

#include <QString>

// While it lives, renames, removals and hard links of files in one folder fail on demand, as on a
// file system that refuses them: the numbered renames and removals fail with the error given for
// each, and hard links, when asked, always fail. Calls elsewhere pass untouched. Only one may live
// at a time.
class FailingFileCalls
{
public:
    explicit FailingFileCalls(const QString &folder);
    ~FailingFileCalls();
    FailingFileCalls(const FailingFileCalls &) = delete;
    FailingFileCalls &operator=(const FailingFileCalls &) = delete;

    // The call-th rename from now on, counted from 1, fails with error.
    void failRename(int call, int error);
    // The call-th removal (unlink) from now on, counted from 1, fails with error.
    void failUnlink(int call, int error);
    // Every hard link fails with error, as where a file system has none.
    void failLinks(int error);
};
