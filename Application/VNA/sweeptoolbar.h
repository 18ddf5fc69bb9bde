#pragma once

#include "CustomWidgets/siunitedit.h"
#include "icontheme.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>

namespace SweepToolbar {

// The toolbar's own icons, dark with a light rim, stand in where the desktop's theme has none.
inline QPushButton *iconButton(const QString &name, const QString &icon, const QString &toolTip)
{
    auto button =
        new QPushButton(IconTheme::desktopOrOwn(icon, ":/icons/" + icon + ".svg"), QString());
    button->setObjectName(name);
    button->setToolTip(toolTip);
    return button;
}

// The "Sweep" toolbar of a measuring mode: start, center, stop and span editors written back from
// the mode's announcements, and the full span and zoom buttons. Both measuring modes have the
// same setters and signals for it.
template <typename SweepMode> QToolBar *create(SweepMode *mode, QMainWindow *window)
{
    auto tb_sweep = new QToolBar("Sweep", window);
    auto addFrequencyEdit = [tb_sweep](const QString &caption, const QString &name,
                                       const QString &toolTip) {
        auto edit = new SIUnitEdit("Hz", " kMG", 6, nullptr);
        edit->setObjectName(name);
        edit->setFixedWidth(100);
        edit->setToolTip(toolTip);
        tb_sweep->addWidget(new QLabel(caption));
        tb_sweep->addWidget(edit);
        return edit;
    };
    auto eStart = addFrequencyEdit("Start:", "eStart", "Start frequency");
    auto eCenter = addFrequencyEdit("Center:", "eCenter", "Center frequency");
    auto eStop = addFrequencyEdit("Stop:", "eStop", "Stop frequency");
    auto eSpan = addFrequencyEdit("Span:", "eSpan", "Span");
    // The setters and signals are looked up in SweepMode at compile time, so a mode must have them
    // under these names and not overloaded, or the address would be ambiguous.
    QObject::connect(eStart, &SIUnitEdit::valueChanged, mode, &SweepMode::SetStartFreq);
    QObject::connect(eCenter, &SIUnitEdit::valueChanged, mode, &SweepMode::SetCenterFreq);
    QObject::connect(eStop, &SIUnitEdit::valueChanged, mode, &SweepMode::SetStopFreq);
    QObject::connect(eSpan, &SIUnitEdit::valueChanged, mode, &SweepMode::SetSpan);
    // In VNA one edit announces all four values, as moving one end can move the others. Writing
    // back goes through setValueQuiet, since an announcement that counted as an edit would call a
    // setter again.
    QObject::connect(mode, &SweepMode::startFreqChanged, eStart, &SIUnitEdit::setValueQuiet);
    QObject::connect(mode, &SweepMode::centerFreqChanged, eCenter, &SIUnitEdit::setValueQuiet);
    QObject::connect(mode, &SweepMode::stopFreqChanged, eStop, &SIUnitEdit::setValueQuiet);
    QObject::connect(mode, &SweepMode::spanChanged, eSpan, &SIUnitEdit::setValueQuiet);

    auto bFull = iconButton("bFull", "zoom-fit-best", "Full span");
    auto bZoomIn = iconButton("bZoomIn", "zoom-in", "Zoom in");
    auto bZoomOut = iconButton("bZoomOut", "zoom-out", "Zoom out");
    tb_sweep->addWidget(bFull);
    tb_sweep->addWidget(bZoomIn);
    tb_sweep->addWidget(bZoomOut);
    // Qt drops the checked argument of clicked, which these setters do not take.
    QObject::connect(bFull, &QPushButton::clicked, mode, &SweepMode::SetFullSpan);
    QObject::connect(bZoomIn, &QPushButton::clicked, mode, &SweepMode::SpanZoomIn);
    QObject::connect(bZoomOut, &QPushButton::clicked, mode, &SweepMode::SpanZoomOut);
    return tb_sweep;
}

}
