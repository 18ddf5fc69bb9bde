#pragma once

#include "Device/device.h"
#include "VirtualInstrument/virtualinstrument.h"
#include "appwindow.h"
#include "mode.h"

#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(VirtualInstrument::FrequencyStep)

// The main window with its three modes and, optionally, one virtual instrument that it connects
// to at start-up: what the suites of the measurement modes have in common.
class ModeTesting
{
public:
    static bool sameLimits(const Protocol::DeviceLimits &a, const Protocol::DeviceLimits &b)
    {
        return a.minFreq == b.minFreq && a.maxFreq == b.maxFreq && a.minIFBW == b.minIFBW &&
               a.maxIFBW == b.maxIFBW && a.maxPoints == b.maxPoints && a.cdbm_min == b.cdbm_min &&
               a.cdbm_max == b.cdbm_max && a.minRBW == b.minRBW && a.maxRBW == b.maxRBW;
    }

    // Opens the window and, when `mode` is named, switches to it. With an instrument, the
    // instrument's limits are in force, everything sent so far has arrived and its record of
    // received packets starts empty.
    bool open(std::optional<VirtualInstrument::InstrumentOptions> options,
              const QString &mode = QString())
    {
        if (options) {
            instrument = VirtualInstrument::attach(*options);
        }
        window = std::make_unique<AppWindow>();
        window->show();
        if (options) {
            // The reference settings end the connection's packets.
            if (!window->getDevice() ||
                !QTest::qWaitFor([&] { return sameLimits(Device::Limits(), options->limits); }) ||
                !QTest::qWaitFor(
                    [&] { return !received(Protocol::PacketType::Reference).empty(); })) {
                return false;
            }
        }
        if (!mode.isEmpty()) {
            const auto before = options ? received(settingsOf(mode)).size() : 0;
            QTest::mouseClick(modeButton(mode), Qt::LeftButton);
            if (!Mode::getActiveMode() || Mode::getActiveMode()->getName() != mode) {
                return false;
            }
            if (options && !QTest::qWaitFor([&] {
                    return received(settingsOf(mode)).size() > before ||
                           mode == "Vector Network Analyzer";
                })) {
                return false;
            }
        }
        if (options) {
            waitForSends();
            instrument->clearReceived();
        }
        return true;
    }

    // The packet in which a mode sends its settings.
    static Protocol::PacketType settingsOf(const QString &mode)
    {
        if (mode == "Signal Generator") {
            return Protocol::PacketType::Generator;
        }
        if (mode == "Spectrum Analyzer") {
            return Protocol::PacketType::SpectrumAnalyzerSettings;
        }
        return Protocol::PacketType::SweepSettings;
    }

    std::vector<VirtualInstrument::ReceivedPacket> received(Protocol::PacketType type) const
    {
        return instrument->received(type);
    }

    void close()
    {
        window.reset();
        instrument.reset();
        VirtualInstrument::detachAll();
        restoreBuiltInLimits();
    }

    QPushButton *modeButton(const QString &name) const
    {
        auto corner = window->menuBar()->cornerWidget(Qt::TopRightCorner);
        for (auto button : corner->findChildren<QPushButton *>()) {
            if (button->text() == name) {
                return button;
            }
        }
        qFatal("No mode button %s", qPrintable(name));
    }

    template <typename T> T *widget(const QString &name) const
    {
        auto w = window->findChild<T *>(name);
        if (!w) {
            qFatal("No widget %s", qPrintable(name));
        }
        return w;
    }

    // A data column "step" with a row for each way the virtual instrument places its points.
    static void addFrequencyStepRows()
    {
        QTest::addColumn<VirtualInstrument::FrequencyStep>("step");
        QTest::newRow("exact") << VirtualInstrument::FrequencyStep::Exact;
        QTest::newRow("whole hertz") << VirtualInstrument::FrequencyStep::WholeHertz;
        QTest::newRow("single precision") << VirtualInstrument::FrequencyStep::SinglePrecision;
    }

    static QStringList deviceLogLines(AppWindow &window)
    {
        auto text = window.getDeviceLog().findChild<QPlainTextEdit *>("text");
        return text->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    // Waits until the device's send queue has delivered everything to the instrument.
    void waitForSends() const
    {
        const Device *device = window->getDevice();
        QVERIFY(!device || QTest::qWaitFor([device] { return !device->isSending(); }));
    }

    // Waits for these packets and then for anything more that might follow them.
    bool receivedExactly(const QList<int> &types) const
    {
        if (!QTest::qWaitFor([&] { return typesReceived().size() >= types.size(); })) {
            qWarning() << "received packets of the types" << typesReceived();
            return false;
        }
        waitForSends();
        if (typesReceived() != types) {
            qWarning() << "received packets of the types" << typesReceived();
            return false;
        }
        return true;
    }

    // As numbers, so that a failing comparison shows them.
    QList<int> typesReceived() const
    {
        QList<int> types;
        for (const auto &received : instrument->received()) {
            types.push_back(int(received.packet.type));
        }
        return types;
    }

    std::unique_ptr<AppWindow> window;
    std::optional<VirtualInstrument::Instrument> instrument;

private:
    // The limits belong to the process and outlive every connection: an instrument with the
    // built-in ones puts them back for the next test.
    static void restoreBuiltInLimits()
    {
        if (sameLimits(Device::Limits(), VirtualInstrument::defaultLimits())) {
            return;
        }
        VirtualInstrument::attach("RESTORE");
        {
            Device device("RESTORE");
            QTRY_VERIFY(sameLimits(Device::Limits(), VirtualInstrument::defaultLimits()));
        }
        VirtualInstrument::detachAll();
    }
};
