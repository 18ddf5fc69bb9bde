#include "replacementfile.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList filesIn(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

}

class TestReplacementFile : public QObject
{
    Q_OBJECT
private slots:
    void replacesTheFileWhenFinished();
    void abandonedFileLeavesTheEarlierOne();
    void restorePutsTheEarlierFileBack();
    void restoreWithoutAnEarlierFileRemovesTheNewOne();
    void folderThatTookTheNameIsKept();
};

void TestReplacementFile::replacesTheFileWhenFinished()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.txt");
    writeContents(path, "earlier");
    {
        ReplacementFile file(path.toStdString());
        file.write("new ");
        file.write("contents");
        file.finish();
        QCOMPARE(contents(path), QByteArray("earlier"));
        file.replace();
        QCOMPARE(contents(path), QByteArray("new contents"));
    }
    QCOMPARE(contents(path), QByteArray("new contents"));
    QCOMPARE(filesIn(dir), QStringList{"data.txt"});
}

void TestReplacementFile::abandonedFileLeavesTheEarlierOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.txt");
    writeContents(path, "earlier");
    {
        ReplacementFile file(path.toStdString());
        file.write("never used");
        file.finish();
    }
    QCOMPARE(contents(path), QByteArray("earlier"));
    QCOMPARE(filesIn(dir), QStringList{"data.txt"});
}

void TestReplacementFile::restorePutsTheEarlierFileBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.txt");
    writeContents(path, "earlier");
    {
        ReplacementFile file(path.toStdString());
        file.write("replaced for a moment");
        file.finish();
        file.replace();
        file.restore();
        QCOMPARE(contents(path), QByteArray("earlier"));
    }
    QCOMPARE(contents(path), QByteArray("earlier"));
    QCOMPARE(filesIn(dir), QStringList{"data.txt"});
}

void TestReplacementFile::restoreWithoutAnEarlierFileRemovesTheNewOne()
{
    QTemporaryDir dir;
    {
        ReplacementFile file(dir.filePath("data.txt").toStdString());
        file.write("there for a moment");
        file.finish();
        file.replace();
        file.restore();
    }
    QCOMPARE(filesIn(dir), QStringList());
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
        QVERIFY(QDir(dir.path()).mkdir("data.txt"));
        QVERIFY_EXCEPTION_THROWN(file.replace(), std::runtime_error);
    }
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(filesIn(dir), QStringList());
}

VNA_TEST_MAIN(TestReplacementFile)
#include "tst_replacementfile.moc"
