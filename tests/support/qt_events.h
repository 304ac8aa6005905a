#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

// The Qt side of tests that drive main-thread objects: one application object for the process, and an
// event loop turned while a test waits.

inline void ensureCoreApplication() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Turns the event loop until `done` holds, at most `seconds`.
inline bool turnEventsUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
