#pragma once

// A write past the process's file-size limit raises a signal that ends the program, measurements
// and all. With the signal ignored such a write fails (EFBIG) as one to a full disk does, and every
// save reports it and keeps the earlier file. Call before anything writes.
void treatFileSizeLimitAsFullDisk();
