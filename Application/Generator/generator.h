#pragma once

#include "mode.h"

class AppWindow;
class SignalgeneratorWidget;

// The signal generator mode: one tone on port 1, port 2 or neither. Every change of its page
// sends the complete generator settings; leaving the mode or losing the instrument sends nothing.
class Generator : public Mode
{
public:
    explicit Generator(AppWindow *window);

    void initializeDevice() override;

private:
    void updateDevice();

    SignalgeneratorWidget *central;
};
