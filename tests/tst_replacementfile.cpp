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
    void replacesTheFileOnlyWhenAsked_data();
    void replacesTheFileOnlyWhenAsked();
    void folderThatTookTheNameIsKept();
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
    if (!earlier.isEmpty()) {
        writeContents(path, earlier);
    }
    {
        ReplacementFile file(path.toStdString());
        file.write("n");
        file.write("ew");
        file.finish();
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
        QVERIFY(QDir(dir.path()).mkdir("data.txt"));
        QVERIFY_EXCEPTION_THROWN(file.replace(), std::runtime_error);
    }
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(filesIn(dir), QStringList());
}

VNA_TEST_MAIN(TestReplacementFile)
#include "tst_replacementfile.moc"
