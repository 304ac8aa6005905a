#pragma once

// The application with its window, when the command line asks for no diagnostic mode: normally (the
// window centred or where it was left, recording armed), hidden for automated runs (TIDEMARK_OFFSCREEN),
// with a take to analyse ("--open", with "--titles"), or as a screenshot run ("--shot DIR"). Returns the
// process's exit status; 1 when there is no display to show the window on.
int runDesktopApp(int& argc, char** argv);
