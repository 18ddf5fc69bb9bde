#pragma once

#include <QButtonGroup>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <set>
#include <string>

class AppWindow;
class QAction;
class QDockWidget;
class QToolBar;

// The base of the measurement modes. A mode owns menu actions, toolbars, docks and a central page;
// only the active mode's ones are visible, and each mode keeps the window layout it was left in.
// Never shown itself.
class Mode : public QWidget
{
public:
    Mode(AppWindow *window, QString name);
    ~Mode() override;

    virtual void activate();
    virtual void deactivate();
    virtual void initializeDevice() = 0;
    virtual void deviceDisconnected() {}

    static Mode *getActiveMode() { return activeMode; }
    QString getName() const { return name; }

protected:
    // Called at the end of the derived constructor, once actions, toolbars and docks are filled.
    void finalize(QWidget *central);
    // Measured points that did not reach the traces are never dropped silently: what a sweep lost
    // goes to the debug log, named by the mode. The device log shows the instrument's own log.
    void reportDroppedPoints(const std::string &what);

    AppWindow *window;
    std::set<QAction *> actions;
    std::set<QToolBar *> toolbars;
    std::set<QDockWidget *> docks;

private:
    QString settingsKey(const QString &kind, const QString &title) const;

    const QString name;
    QWidget *central = nullptr;

    static Mode *activeMode;
    // Guarded: they belong to a main window and go with it, while a later window may make new ones.
    static QPointer<QWidget> cornerWidget;
    static QPointer<QButtonGroup> modeButtonGroup;
};
