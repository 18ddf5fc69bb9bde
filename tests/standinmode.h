#pragma once

#include "Device/device.h"
#include "appwindow.h"
#include "mode.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QToolBar>

// A measurement mode for the tests of the framework: one menu, two toolbars and two docks, and a
// record of what the main window asked of it.
class StandInMode : public Mode
{
public:
    StandInMode(AppWindow *window, const QString &name) : Mode(window, name)
    {
        auto menu = new QMenu(name + " Menu", window->menuBar());
        auto windowMenu = window->findChild<QMenu *>("menuWindow");
        menuAction = window->menuBar()->insertMenu(windowMenu->menuAction(), menu);
        actions.insert(menuAction);
        for (auto title : {"Sweep", "Acquisition"}) {
            auto toolbar = new QToolBar(title);
            window->addToolBar(toolbar);
            toolbars.insert(toolbar);
        }
        for (auto title : {"Traces", "Marker"}) {
            auto dock = new QDockWidget(title);
            dock->setWidget(new QLabel(title));
            window->addDockWidget(Qt::LeftDockWidgetArea, dock);
            docks.insert(dock);
        }
        // Hidden by its constructor, shown on activation all the same.
        dock("Marker")->hide();
        page = new QLabel(name);
        finalize(page);
    }

    // Sends one generator packet, as a mode sends its complete settings.
    void initializeDevice() override
    {
        calls << "initializeDevice";
        Protocol::PacketInfo packet{};
        packet.type = Protocol::PacketType::Generator;
        packet.generator.frequency = 1000000000;
        window->getDevice()->SendPacket(packet, nullptr, 10);
    }
    void deviceDisconnected() override { calls << "deviceDisconnected"; }
    void deactivate() override
    {
        calls << "deactivate";
        Mode::deactivate();
    }

    QDockWidget *dock(const QString &title) const
    {
        for (auto d : docks) {
            if (d->windowTitle() == title) {
                return d;
            }
        }
        return nullptr;
    }
    QToolBar *toolbar(const QString &title) const
    {
        for (auto t : toolbars) {
            if (t->windowTitle() == title) {
                return t;
            }
        }
        return nullptr;
    }

    QStringList calls;
    QAction *menuAction;
    QWidget *page;
};
