#pragma once

// SIGINT and SIGTERM end the event loop like a normal quit, so that the capture is torn down and a
// running take file is finished instead of being cut off mid-write.
namespace QuitSignals {

// Call once, after the application object exists.
void install();

} // namespace QuitSignals
