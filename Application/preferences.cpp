/*
 * Moves the preference fields to and from QSettings by walking the table that binds them. Changes
 * made by setDefault or edit stay in memory until store is called.
 */
#include "preferences.h"

#include "preferencesdialog.h"

#include <QSettings>

#include <exception>

Preferences::Preferences()
{
    // Nothing should read the fields before load, but if it does, it reads the defaults.
    setDefault();
}

void Preferences::load()
{
    QSettings settings;
    for (const auto &entry : descr) {
        // The table is const, so a copy of the binding is used; it points to the same field.
        auto var = entry.var;
        try {
            var.setValue(settings.value(entry.name, entry.def));
        } catch (const std::exception &) {
            // One unconvertible entry falls back to its default without stopping the rest.
            var.setValue(entry.def);
        }
    }
}

void Preferences::store()
{
    QSettings settings;
    for (const auto &entry : descr) {
        settings.setValue(entry.name, entry.var.value());
    }
}

void Preferences::setDefault()
{
    for (const auto &entry : descr) {
        auto var = entry.var;
        var.setValue(entry.def);
    }
}

void Preferences::edit()
{
    PreferencesDialog dialog(this);
    dialog.exec();
}
