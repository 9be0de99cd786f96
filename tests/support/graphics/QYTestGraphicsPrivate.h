// What the recording device and its resources share: the device's trace.
#pragma once

#include <string>

struct QYGraphicsDevice;

// Appends the line and a newline to the device's trace; safe from any thread.
void QYTestGraphicsTrace(QYGraphicsDevice* device, const std::string& line);
