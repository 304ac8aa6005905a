/*
 * Turns the "--titles" arguments into title marks, either at a given sample rate or at the rate
 * read from a take.
 */
#include "app/title_marks_arguments.h"

#include "app/arguments.h"
#include "audio/audio_file_reader.h"
#include "nowplaying/titles.h"
#include "strings/decimal_text.h"

#include <exception>

std::vector<TitleMark> titleMarksFromArguments(double sampleRate) {
    const auto marksFile = Args::argValue("--titles", 1);
    if (!marksFile) return {};
    // A missing or unreadable origin counts as 0.
    const double origin = parseDecimal(Args::argValue("--titles-origin", 1).value_or("0")).value_or(0.0);
    return Titles::load(*marksFile, sampleRate, origin);
}

std::vector<TitleMark> titleMarksForTake(const std::string& take) {
    // Checked first, so that without "--titles" the take is never opened.
    if (!Args::argValue("--titles", 1)) return {};
    double sampleRate = 0;
    try {
        sampleRate = AudioFileReader(take).sampleRate();
    } catch (const std::exception&) {
        return {};
    }
    return titleMarksFromArguments(sampleRate);
}
