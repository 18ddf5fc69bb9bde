/*
 * Ignores SIGXFSZ for the whole process, so one call covers every thread.
 */
#include "filesizesignal.h"

#include <csignal>

void treatFileSizeLimitAsFullDisk()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
