#pragma once

// Registers the session's types for QML in the module Tidemark (Session with its Phase, its parts and
// the song list model), so that views declare the part they need by its type and compare the phase with
// its enum. Registered here, by the window, so that the session stays on Qt Core. None is creatable in
// QML. Any number of calls; the first registers.
void registerSessionTypes();
