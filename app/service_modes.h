#pragma once

#include <optional>
#include <string>

// The diagnostic modes on an event loop and the desktop's services, in a module of their own (see
// program_modules.h). Each prints its lines on standard output and returns the process's exit status.

// Analyses a take into songs with a session, named by the title marks of "--titles", and exports them
// into the folder of this minute in `folder`, else in the temporary folder; 2 when no song was found, 3
// when the export did not finish.
int runExportRunMode(const std::string& file, const std::optional<std::string>& folder);

// Writes, reads back and deletes a test file in the export base folder.
int runExportTestMode();

// Asks the desktop once what is now playing and prints it; 1 when nothing is.
int runNowPlayingMode();

// Records what the computer plays for some seconds through the capture engine and prints its levels.
int runTapTestMode();

// Waits for sound, records it until the silence, the duration or a signal ends it, and exports its songs
// as the window would, saying each step on a line; 1 for a usage error, 2 when nothing was recorded, 3
// when the export failed.
int runRecordMode();

// Starts or stops the recording of the running window as Space does, or starts the window to record when
// none runs, and prints what happened; 2 when the window could not be reached or did nothing.
int runToggleMode();
