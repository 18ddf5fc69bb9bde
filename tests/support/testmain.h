#pragma once

#include <QApplication>
#include <QtTest>

namespace TestSupport {

// Prepares the process for a headless suite: the program's own handling of the file-size limit,
// offscreen platform, an empty settings store of its own, and a record of warnings that reveal
// broken signal wiring.
void prepareEnvironment();

// What the program sets up once its application object exists: the icon theme.
void prepareApplication();

// Non-zero when the suite logged a warning that must fail it (a form slot that matches no
// signal, for example).
int failingWarnings();

}

// Like QTEST_MAIN, but every suite runs with its own empty settings store and offscreen.
#define VNA_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TestSupport::prepareEnvironment();                                                         \
        QApplication app(argc, argv);                                                              \
        TestSupport::prepareApplication();                                                         \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        const int result = QTest::qExec(&tc, argc, argv);                                          \
        return result != 0 ? result : TestSupport::failingWarnings();                              \
    }
