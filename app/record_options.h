#pragma once

#include "audio/export_format.h"
#include "capture/capture_source.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The command line of "--record": what to record, for how long, and where its songs go. Anything it does
// not know is refused with a sentence that says why, so that a timer set up wrong fails on its first run
// and not silently every Sunday.
struct RecordOptions {
    std::optional<CaptureSource> source;    // none: the window's choice
    std::optional<double> forSeconds;       // none: until silence or a signal
    std::optional<double> stopAfterSilence; // none: the window's time
    std::optional<ExportFormat> format;     // none: the window's choice
    bool master = true;
    std::optional<std::string> folder; // none: the window's export folder
    std::optional<std::string> names;  // none: the window's file names
};

// A duration: seconds as a plain number ("90") or with a unit ("90s", "45m", "2h"), or a clock
// ("1:30:00", "5:00"). Only more than zero; none for anything else.
std::optional<double> parseDuration(std::string_view text);

// The options after "--record" (the whole line but the program and "--lang CODE"), or why they are
// refused.
std::variant<RecordOptions, std::string> parseRecordOptions(const std::vector<std::string>& arguments);
