#pragma once

#include "Device/device.h"

#include <QApplication>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <vector>

// Collects what a Device reports, on the GUI thread as the application's receivers get it, and
// notes any report that arrives elsewhere. Declare it before the Device, so that the Device and
// its USB thread are gone before the receiver is.
struct DeviceReceiver : QObject
{
    std::vector<Protocol::Datapoint> points;
    std::vector<std::chrono::steady_clock::time_point> pointTimes;
    std::vector<Protocol::ManualStatus> statuses;
    std::vector<Protocol::SpectrumAnalyzerResult> spectrum;
    QStringList lines;
    int infos = 0;
    int acks = 0;
    int nacks = 0;
    int lost = 0;
    bool allOnGuiThread = true;

    void listen(Device &device)
    {
        connect(&device, &Device::DatapointReceived, this, [this](Protocol::Datapoint d) {
            note();
            points.push_back(d);
            pointTimes.push_back(std::chrono::steady_clock::now());
        });
        connect(&device, &Device::ManualStatusReceived, this, [this](Protocol::ManualStatus s) {
            note();
            statuses.push_back(s);
        });
        connect(&device, &Device::SpectrumResultReceived, this,
                [this](Protocol::SpectrumAnalyzerResult r) {
                    note();
                    spectrum.push_back(r);
                });
        connect(&device, &Device::DeviceInfoUpdated, this, [this] { note(), ++infos; });
        connect(&device, &Device::AckReceived, this, [this] { note(), ++acks; });
        connect(&device, &Device::NackReceived, this, [this] { note(), ++nacks; });
        connect(&device, &Device::ConnectionLost, this, [this] { note(), ++lost; });
        connect(&device, &Device::LogLineReceived, this, [this](QString line) {
            note();
            lines.append(line);
        });
    }

private:
    void note() { allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread(); }
};
