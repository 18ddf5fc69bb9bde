#include "Calibration/calibration.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// A file naming 0 Hz lies outside every kit's span, and the span message box would wait for a
// person: close each box as soon as it shows.
class MessageBoxCloser : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto box = qobject_cast<QMessageBox *>(watched)) {
                QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
            }
        }
        return false;
    }
};

std::string withoutTypeLine(const std::string &text)
{
    const auto lastLine = text.rfind('\n', text.size() - 2);
    return lastLine == std::string::npos ? std::string() : text.substr(0, lastLine);
}

std::string parseFailureName(const std::string &error)
{
    const std::string prefix = "Failed to parse measurement \"";
    if (error.compare(0, prefix.size(), prefix) != 0) {
        return std::string();
    }
    return error.substr(prefix.size(), error.find('"', prefix.size()) - prefix.size());
}

}

// The offscreen platform keeps some of its allocations until after the leak check.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_calfile";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static MessageBoxCloser closer;
    app.installEventFilter(&closer);
    return 0;
}

// Reads arbitrary text as a calibration file. A standard whose block fails to parse is left
// empty, and whatever was read writes out and reads back to the same blocks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Calibration cal;
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    try {
        in >> cal;
    } catch (const std::exception &e) {
        const std::string failed = parseFailureName(e.what());
        for (auto m : Calibration::Measurements(Calibration::Type::None)) {
            if (Calibration::MeasurementToString(m).toStdString() == failed &&
                cal.getMeasurementInfo(m).points != 0) {
                std::abort();
            }
        }
    }

    std::ostringstream written;
    written << cal;
    Calibration reread;
    std::istringstream back(written.str());
    try {
        back >> reread;
    } catch (const std::runtime_error &e) {
        if (!parseFailureName(e.what()).empty()) {
            std::abort();
        }
    }
    std::ostringstream rewritten;
    rewritten << reread;
    if (withoutTypeLine(written.str()) != withoutTypeLine(rewritten.str())) {
        std::abort();
    }
    return 0;
}
