#pragma once

#include <string>
#include <string_view>

// A file written beside its final name and moved into place only once every byte is on disk, so
// that a failed write leaves the old file (or none) instead of a truncated one. Every failure
// throws std::runtime_error naming the file and the system's reason. Whatever state it is left in,
// its destructor removes every file of its own: the unfinished one, or the replaced one kept aside.
// The one exception is an earlier file that could not be put back under its name: that is the
// only copy left, so it stays where keptAs() says.
class ReplacementFile
{
public:
    explicit ReplacementFile(const std::string &name);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    void write(std::string_view text);
    // Puts every byte on disk; the target still holds what it held before.
    void finish();
    // Moves the finished file into place. The file it replaces is kept aside until destruction,
    // so that restore() can still put it back.
    void replace();
    // Undoes replace(): the earlier file is back, or, where there was none, the new one is gone.
    // An earlier file that cannot go back stays aside, and the new one is gone all the same.
    // A new file that cannot be removed stays under the name, and newFileRemains() says so.
    void restore();
    // Where the earlier file is kept when it could not be put back under its name, else empty.
    std::string keptAs() const;
    // Whether restore() left the new file under the name, for it could not be removed.
    bool newFileRemains() const { return newFileLeft; }

    // The file a name stands for, through symbolic links; a name that leads nowhere stands for
    // itself.
    static std::string resolved(const std::string &name);

private:
    // What the second name beside the target holds.
    enum class Aside
    {
        Nothing,
        SecondLink,
        EarlierFile,
        KeptForTheUser
    };

    void giveModeOfExistingFile();
    void keepExistingFileAside();
    void putEarlierFileBack();
    void removeNewFile();
    bool replaceableTargetExists() const;
    void closeDescriptor();
    [[noreturn]] void fail(int error) const;

    std::string name;
    std::string temporary;
    std::string asideName;
    int descriptor = -1;
    bool replaced = false;
    bool newFileLeft = false;
    Aside aside = Aside::Nothing;
};
