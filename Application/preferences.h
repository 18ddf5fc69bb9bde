#pragma once

#include "qpointervariant.h"

#include <QString>
#include <QVariant>

// The user settings that persist between runs. Every field is bound to its settings key and its
// default by one table, which load, store and reset walk in order.
class Preferences
{
public:
    Preferences();
    // The table points into this object.
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    void load();
    void store();
    void setDefault();
    // Runs the preferences dialog modally on this object.
    void edit();

    struct
    {
        bool ConnectToFirstDevice;
        bool RememberSweepSettings;
        struct
        {
            double start;
            double stop;
            int points;
            double bandwidth;
            double excitation;
        } DefaultSweep;
    } Startup;
    struct
    {
        bool alwaysExciteBothPorts;
        bool suppressPeaks;
    } Acquisition;

    const struct
    {
        QPointerVariant var;
        QString name;
        QVariant def;
    } descr[9] = {
        {QPointerVariant(&Startup.ConnectToFirstDevice), "Startup.ConnectToFirstDevice", true},
        {QPointerVariant(&Startup.RememberSweepSettings), "Startup.RememberSweepSettings", false},
        {QPointerVariant(&Startup.DefaultSweep.start), "Startup.DefaultSweep.start", 1000000.0},
        {QPointerVariant(&Startup.DefaultSweep.stop), "Startup.DefaultSweep.stop", 6000000000.0},
        {QPointerVariant(&Startup.DefaultSweep.points), "Startup.DefaultSweep.points", 501},
        {QPointerVariant(&Startup.DefaultSweep.bandwidth), "Startup.DefaultSweep.bandwidth",
         1000.0},
        {QPointerVariant(&Startup.DefaultSweep.excitation), "Startup.DefaultSweep.excitation",
         -10.0},
        {QPointerVariant(&Acquisition.alwaysExciteBothPorts), "Acquisition.alwaysExciteBothPorts",
         true},
        {QPointerVariant(&Acquisition.suppressPeaks), "Acquisition.suppressPeaks", true},
    };
};
