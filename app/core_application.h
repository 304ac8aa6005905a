#pragma once

#include <QCoreApplication>
#include <memory>

// The event loop for the modes that need one (D-Bus, PipeWire's main-thread work). Qt sets the C locale
// from the environment; the modes print numbers printf-style and need the decimal point, so the numeric
// part of the locale goes back to "C".
std::unique_ptr<QCoreApplication> makeCoreApplication();
