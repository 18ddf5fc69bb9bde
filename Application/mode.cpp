/*
 * Switches the main window between modes that share one row of buttons and one active-mode
 * pointer. A click on a mode's button runs activate, which lets the outgoing mode save its layout
 * and hide its parts, then shows its own and restores what was stored under its name. finalize has
 * to run before the first activation, since it names the parts and adds the central page. The
 * mode's name is part of every settings key, so two modes of one name would share a layout.
 */
#include "mode.h"

#include "appwindow.h"
#include "ui_main.h"

#include <QAction>
#include <QDebug>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>

Mode *Mode::activeMode = nullptr;
QPointer<QWidget> Mode::cornerWidget;
QPointer<QButtonGroup> Mode::modeButtonGroup;

Mode::Mode(AppWindow *window, QString name) : QWidget(nullptr), window(window), name(name)
{
    auto menuBar = window->menuBar();
    auto button = new QPushButton(name);
    button->setCheckable(true);
    button->setMaximumHeight(menuBar->height());
    if (!cornerWidget) {
        // Only the first mode's button starts checked; the group is exclusive, so a click on
        // another unchecks it. Checking emits no clicked signal, so the mode is not activated
        // here.
        button->setChecked(true);
        cornerWidget = new QWidget;
        auto layout = new QHBoxLayout(cornerWidget);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        menuBar->setCornerWidget(cornerWidget, Qt::TopRightCorner);
        modeButtonGroup = new QButtonGroup(cornerWidget);
        menuBar->setMaximumHeight(menuBar->height());
    }
    cornerWidget->layout()->addWidget(button);
    modeButtonGroup->addButton(button);
    connect(button, &QPushButton::clicked, this, &Mode::activate);
}

Mode::~Mode()
{
    // Without this the next activate would call deactivate on a destroyed mode.
    if (activeMode == this) {
        activeMode = nullptr;
    }
}

void Mode::finalize(QWidget *central)
{
    this->central = central;
    window->getCentral()->addWidget(central);
    // The window's saved state finds docks and toolbars by these names.
    for (auto dock : docks) {
        dock->setObjectName(dock->windowTitle() + name);
    }
    for (auto toolbar : toolbars) {
        toolbar->setObjectName(toolbar->windowTitle() + name);
    }
    for (auto toolbar : toolbars) {
        toolbar->hide();
    }
    for (auto dock : docks) {
        dock->hide();
    }
    for (auto action : actions) {
        action->setVisible(false);
    }
}

void Mode::activate()
{
    if (activeMode == this) {
        return;
    }
    if (activeMode) {
        activeMode->deactivate();
    }
    auto ui = window->getUi();
    for (auto toolbar : toolbars) {
        toolbar->show();
        ui->menuToolbars->addAction(toolbar->toggleViewAction());
    }
    for (auto dock : docks) {
        dock->show();
        ui->menuDocks->addAction(dock->toggleViewAction());
    }
    for (auto action : actions) {
        action->setVisible(true);
    }
    window->getCentral()->setCurrentWidget(central);

    QSettings settings;
    // On a first run nothing is stored: restoreState rejects the empty array and the parts stay
    // shown as above.
    window->restoreState(settings.value("windowState_" + name).toByteArray(), 0);
    for (auto dock : docks) {
        const auto key = settingsKey("dock_", dock->windowTitle());
        // The part's own key overrides the restored window state; without a key the part keeps the
        // state it has now.
        dock->setHidden(settings.value(key, dock->isHidden()).toBool());
    }
    for (auto toolbar : toolbars) {
        const auto key = settingsKey("toolbar_", toolbar->windowTitle());
        toolbar->setHidden(settings.value(key, toolbar->isHidden()).toBool());
    }

    // Set before initializeDevice, so that getActiveMode already returns this mode while it runs.
    activeMode = this;
    if (window->getDevice()) {
        initializeDevice();
    }
}

void Mode::deactivate()
{
    // Saved before the hiding below, which would otherwise store every part as hidden.
    QSettings settings;
    for (auto dock : docks) {
        settings.setValue(settingsKey("dock_", dock->windowTitle()), dock->isHidden());
    }
    for (auto toolbar : toolbars) {
        settings.setValue(settingsKey("toolbar_", toolbar->windowTitle()), toolbar->isHidden());
    }
    settings.setValue("windowState_" + name, window->saveState(0));

    auto ui = window->getUi();
    for (auto toolbar : toolbars) {
        toolbar->hide();
        ui->menuToolbars->removeAction(toolbar->toggleViewAction());
    }
    for (auto dock : docks) {
        dock->hide();
        ui->menuDocks->removeAction(dock->toggleViewAction());
    }
    for (auto action : actions) {
        action->setVisible(false);
    }
    activeMode = nullptr;
}

QString Mode::settingsKey(const QString &kind, const QString &title) const
{
    // Kind "dock_", name "A" and title "B" give "dock_A_B".
    return kind + name + "_" + title;
}

void Mode::reportDroppedPoints(const std::string &what)
{
    qDebug().noquote() << name + ": " + QString::fromStdString(what);
}
