#pragma once

// The parts of the program that link more than the core are modules of their own, which the entry loads
// only when the command line asks for them: the modes that need the core alone never load Qt, and no
// mode loads Qt's graphical libraries.
struct ProgramModule {
    const char* fileName;
    const char* entry; // a ModuleEntry
    const char* what;  // for the line that says it could not be loaded
};

// The modes on an event loop and the desktop's services (the session, D-Bus, PipeWire): Qt Core only.
inline constexpr ProgramModule serviceModesModule = {"libtidemark_service_modes.so", "tidemarkRunServiceMode",
                                                     "the mode"};
// The application with its window: Qt Gui and Quick.
inline constexpr ProgramModule windowModule = {"libtidemark_window.so", "tidemarkRunWindow", "the window"};

// A module's entry: runs what the option that chose it asks for (the window's is empty) and returns the
// process's exit status. A module holds copies of its own of what it links, so it reads the command line
// again.
using ModuleEntry = int (*)(const char* option, int* argc, char** argv);
