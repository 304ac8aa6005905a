#pragma once

#include <QCoreApplication>
#include <functional>

// SIGINT and SIGTERM reach the main thread as an ordinary call (by default a normal quit of the event
// loop), so that the capture is torn down and a running take file is finished instead of being cut off
// mid-write.
namespace QuitSignals {

// Call once, after the application object exists. `quit` runs on the main thread at each signal.
void install(std::function<void()> quit = &QCoreApplication::quit);

} // namespace QuitSignals
