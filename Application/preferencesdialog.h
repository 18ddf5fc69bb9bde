#pragma once

#include <QDialog>

#include <memory>

class Preferences;
class Ui_PreferencesDialog;

// Edits the preferences in place: Ok copies the controls into them, Restore Defaults resets them
// at once. Nothing here writes the settings store.
class PreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PreferencesDialog(Preferences *pref, QWidget *parent = nullptr);
    ~PreferencesDialog() override;

private:
    void setInitialGUIState();
    void enableSweepFields(bool enabled);
    void showPage(const QString &name);
    void restoreDefaults();
    void copyControlsToPreferences();

    std::unique_ptr<Ui_PreferencesDialog> ui;
    Preferences *pref;
};
