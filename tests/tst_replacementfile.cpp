/*
 * Qt tests drive ReplacementFile through write, finish, replace and restore, then compare what is
 * left in a temporary folder with what the row expects. The object lives in an inner block, so its
 * destructor has run before the final checks and any clean-up there counts too. The last two tests
 * also put a FailingFileCalls object in scope, which makes chosen link, rename or unlink calls
 * fail with a given errno. Rows come from the function of the same name ending in _data, which Qt
 * Test runs first.
 */
#include "failingfilecalls.h"
#include "folderfiles.h"
#include "replacementfile.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// A missing or unreadable file gives the same empty array as an empty one, so the tests use an
// empty array to mean "no file" and check the folder listing separately.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY leaves only this helper when it fails, and needs a void return type for that. The file
// is closed on return, so the bytes are written out before the caller goes on.
void writeContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden files are listed so that a left-over with a leading dot would show up. Folders are not
// listed.
QStringList filesIn(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

}

class TestReplacementFile : public QObject
{
    Q_OBJECT
private slots:
    void replacesTheFileOnlyWhenAsked_data();
    void replacesTheFileOnlyWhenAsked();
    void folderThatTookTheNameIsKept();
    void failedRenamesKeepTheEarlierFile_data();
    void failedRenamesKeepTheEarlierFile();
    void newFileThatCannotBeRemovedIsTold_data();
    void newFileThatCannotBeRemovedIsTold();
};

// The earlier file stays until the replacement, and comes back with restore; without an earlier
// file, a restored or abandoned one leaves none.
void TestReplacementFile::replacesTheFileOnlyWhenAsked_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QByteArray>("left");
    QTest::newRow("replaced") << QByteArray("earlier") << true << false << QByteArray("new");
    QTest::newRow("abandoned") << QByteArray("earlier") << false << false << QByteArray("earlier");
    QTest::newRow("restored") << QByteArray("earlier") << true << true << QByteArray("earlier");
    QTest::newRow("new file replaced") << QByteArray() << true << false << QByteArray("new");
    QTest::newRow("new file abandoned") << QByteArray() << false << false << QByteArray();
    QTest::newRow("new file restored") << QByteArray() << true << true << QByteArray();
}

void TestReplacementFile::replacesTheFileOnlyWhenAsked()
{
    QFETCH(QByteArray, earlier);
    QFETCH(bool, replace);
    QFETCH(bool, restore);
    QFETCH(QByteArray, left);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.txt");
    // An empty array in the row means that no earlier file is made at all.
    if (!earlier.isEmpty()) {
        writeContents(path, earlier);
    }
    {
        ReplacementFile file(path.toStdString());
        // Two pieces show that writes are appended: "n" and "ew" must give "new".
        file.write("n");
        file.write("ew");
        file.finish();
        // Finishing must not touch the name yet; only replace may do that.
        QCOMPARE(contents(path), earlier);
        if (replace) {
            file.replace();
            QCOMPARE(contents(path), QByteArray("new"));
        }
        if (restore) {
            file.restore();
            QCOMPARE(contents(path), earlier);
        }
    }
    QCOMPARE(contents(path), left);
    // The exact list also rules out left-over temporary or set-aside files, which a check of the
    // contents alone would miss.
    QCOMPARE(filesIn(dir), left.isEmpty() ? QStringList() : QStringList{"data.txt"});
}

// A folder made under the file's name while it was written is neither replaced nor moved away.
void TestReplacementFile::folderThatTookTheNameIsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.txt");
    {
        ReplacementFile file(path.toStdString());
        file.write("no place for it");
        file.finish();
        // The folder is made only after finish, so the name is still free while the file is
        // written and the clash first appears in replace.
        QVERIFY(QDir(dir.path()).mkdir("data.txt"));
        QVERIFY_EXCEPTION_THROWN(file.replace(), std::runtime_error);
    }
    QVERIFY(QFileInfo(path).isDir());
    // The folder itself is not listed, so an empty list means that the unused new file was
    // removed.
    QCOMPARE(filesIn(dir), QStringList());
}

// Renames that fail at each step, on file systems with and without hard links: one failure leaves
// the earlier file alone under its name; where it cannot go back, it is kept aside, never deleted.
void TestReplacementFile::failedRenamesKeepTheEarlierFile_data()
{
    QTest::addColumn<bool>("hardLinks");
    // Numbers count rename calls from 1, and their meaning depends on hard links. With links, 1
    // moves the new file into place and 2 puts the earlier one back; without them, 1 moves the
    // earlier file aside, 2 moves the new one into place and 3 moves the earlier one back.
    QTest::addColumn<QList<int>>("failingRenames");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("restore");
    // True where no exception is expected. That includes rows where restore fails, since keptAs
    // reports that case instead.
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QStringList>("left");
    const QStringList earlier{"data.txt: earlier"};
    const QStringList keptAside{"data.txt.XXXXXX.old: earlier"};
    QTest::newRow("move into place fails")
        << true << QList<int>{1} << EIO << false << false << earlier;
    QTest::newRow("move into place fails for want of room")
        << true << QList<int>{1} << ENOSPC << false << false << earlier;
    // Rename 1 puts the new file in place and rename 2, made by restore, fails. The new file is
    // gone by then, so the earlier one remains only under its set-aside name.
    QTest::newRow("restore fails") << true << QList<int>{2} << EIO << true << true << keptAside;
    QTest::newRow("no links: moving aside fails")
        << false << QList<int>{1} << EIO << false << false << earlier;
    QTest::newRow("no links: move into place fails")
        << false << QList<int>{2} << EACCES << false << false << earlier;
    QTest::newRow("no links: move into place and back fail")
        << false << QList<int>{2, 3} << EIO << false << false << keptAside;
    QTest::newRow("no links: replaced")
        << false << QList<int>{} << EIO << false << true << QStringList{"data.txt: new"};
    QTest::newRow("no links: restored") << false << QList<int>{} << EIO << true << true << earlier;
    QTest::newRow("no links: restore fails")
        << false << QList<int>{3} << EIO << true << true << keptAside;
}

void TestReplacementFile::failedRenamesKeepTheEarlierFile()
{
    QFETCH(bool, hardLinks);
    QFETCH(QList<int>, failingRenames);
    QFETCH(int, error);
    QFETCH(bool, restore);
    QFETCH(bool, replaced);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    // Links in the folder's path are resolved first, so the path quoted in the failure text still
    // compares equal if the writer resolves them too.
    const QString path = QDir(dir.path()).canonicalPath() + "/data.txt";
    writeContents(path, "earlier");
    QString failure;
    QString keptAs;
    {
        // Declared before the ReplacementFile and so destroyed after it: the destructor's clean-up
        // still runs with the failures in force.
        FailingFileCalls calls(dir.path());
        if (!hardLinks) {
            // Refusing links imitates a file system without them, which adds a rename for moving
            // the earlier file aside.
            calls.failLinks(EPERM);
        }
        for (const int call : failingRenames) {
            calls.failRename(call, error);
        }
        ReplacementFile file(path.toStdString());
        file.write("new");
        file.finish();
        try {
            // When this throws, restore is skipped, so rows with a failing replacement have
            // restore set to false.
            file.replace();
            if (restore) {
                file.restore();
            }
        } catch (const std::runtime_error &e) {
            failure = e.what();
        }
        // Read outside the try block, so that it is checked after a failed replace as well as
        // after a failed restore.
        keptAs = QString::fromStdString(file.keptAs());
    }
    QCOMPARE(FolderFiles::described(dir.path(), [](const QByteArray &bytes) { return bytes; }),
             left);
    const QStringList kept = FolderFiles::keptAside(dir.path());
    // On an empty list value(0) gives an empty string, so keptAs must be empty when nothing was
    // set aside.
    QCOMPARE(keptAs, kept.value(0));
    if (replaced) {
        QCOMPARE(failure, QString());
    } else {
        // With renames 2 and 3 failing, the text ends in the EIO message followed by this note;
        // with only rename 2 failing, the note is left out.
        const QString note = kept.isEmpty() ? "" : ". The earlier file is kept as " + kept[0] + ".";
        QCOMPARE(failure, "Unable to write file " + path + ": " + std::strerror(error) + note);
    }
}

// A restore whose removal of the new file fails, as on a file system turned read-only, leaves the
// new file under the name and says so; where the earlier file went back, it replaced the new one.
void TestReplacementFile::newFileThatCannotBeRemovedIsTold_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<QList<int>>("failingRenames");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("newFileRemains");
    QTest::newRow("no earlier file")
        << false << QList<int>{} << QStringList{"data.txt: new"} << true;
    // Rename 2 fails, so the earlier file stays aside; removing the new file fails as well, which
    // leaves both.
    QTest::newRow("earlier file cannot go back")
        << true << QList<int>{2} << QStringList{"data.txt: new", "data.txt.XXXXXX.old: earlier"}
        << true;
    // The earlier file is renamed over the new one, so the failing removal does not matter here.
    QTest::newRow("earlier file goes back")
        << true << QList<int>{} << QStringList{"data.txt: earlier"} << false;
}

void TestReplacementFile::newFileThatCannotBeRemovedIsTold()
{
    QFETCH(bool, earlier);
    QFETCH(QList<int>, failingRenames);
    QFETCH(QStringList, left);
    QFETCH(bool, newFileRemains);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).canonicalPath() + "/data.txt";
    if (earlier) {
        writeContents(path, "earlier");
    }
    bool remains;
    {
        FailingFileCalls calls(dir.path());
        for (const int call : failingRenames) {
            calls.failRename(call, EROFS);
        }
        calls.failUnlink(1, EROFS);
        ReplacementFile file(path.toStdString());
        file.write("new");
        file.finish();
        file.replace();
        // Called without a try block: restore has to report the trouble through newFileRemains, as
        // an exception would fail the test.
        file.restore();
        remains = file.newFileRemains();
    }
    QCOMPARE(FolderFiles::described(dir.path(), [](const QByteArray &bytes) { return bytes; }),
             left);
    QCOMPARE(remains, newFileRemains);
}

VNA_TEST_MAIN(TestReplacementFile)
#include "tst_replacementfile.moc"
