/*
 * Turns a recording run's arguments into a RecordOptions, or into a sentence saying why they are
 * refused. parseRecordOptions goes through the list once, left to right, and returns at the first
 * argument it cannot take. Durations pass through parseDuration, which leaves text with a colon to
 * parseClock. A repeated option overwrites its earlier value, whereas a second folder is refused.
 */
#include "app/record_options.h"

#include "audio/name_template.h"
#include "strings/decimal_text.h"

#include <cmath>

namespace {

// "1:30:00" or "5:00": whole minutes and seconds under 60 after the first field, which may be as long as
// it likes.
std::optional<double> parseClock(std::string_view text) {
    double seconds = 0;
    int fields = 0;
    while (true) {
        const size_t colon = text.find(':');
        const std::string_view field = text.substr(0, colon);
        // Only digits get through to parseDecimal, so a sign, a decimal point or an empty field,
        // as in "5:" or "1::30", is refused here.
        if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos) return {};
        const auto value = parseDecimal(field);
        if (!value || (fields > 0 && (field.size() != 2 || *value >= 60))) return {};
        // Each further field moves the earlier ones up by sixty: "1:30:00" gives 1, then 1 * 60 +
        // 30 = 90, then 90 * 60 + 0 = 5400.
        seconds = seconds * 60 + *value;
        ++fields;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (fields < 2 || fields > 3) return {};
    return seconds;
}

std::string inQuotes(std::string_view text) {
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}

} // namespace

std::optional<double> parseDuration(std::string_view text) {
    std::optional<double> seconds;
    if (text.find(':') != std::string_view::npos) {
        seconds = parseClock(text);
    } else if (!text.empty() && (text.back() == 's' || text.back() == 'm' || text.back() == 'h')) {
        const double unit = text.back() == 's' ? 1 : text.back() == 'm' ? 60 : 3600;
        if (const auto value = parseDecimal(text.substr(0, text.size() - 1))) seconds = *value * unit;
    } else {
        seconds = parseDecimal(text);
    }
    // Tested on the final seconds, so "0:00" is refused, and so is a number that became infinite
    // when multiplied by its unit.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return {};
    return seconds;
}

std::variant<RecordOptions, std::string> parseRecordOptions(const std::vector<std::string>& arguments) {
    RecordOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the next argument whatever it looks like and moves i past it, so that the loop
        // does not read it again as an option. Empty at the end of the list.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return {};
            return arguments[++i];
        };
        if (argument == "--source") {
            const auto text = value();
            options.source = text ? captureSourceFromRaw(*text) : std::nullopt;
            if (!options.source) return "--source takes system or browsers";
        } else if (argument == "--format") {
            const auto text = value();
            options.format = text ? exportFormatFrom(*text) : std::nullopt;
            if (!options.format)
                return "--format takes " + exportFormatList(&ExportFormatRow::raw, ", ", " or ");
        } else if (argument == "--for" || argument == "--stop-after-silence") {
            const auto text = value();
            const auto seconds = text ? parseDuration(*text) : std::nullopt;
            if (!seconds)
                return argument + " takes a duration such as 90s, 45m, 2h or 1:30:00" +
                       (text ? ", not " + inQuotes(*text) : "");
            (argument == "--for" ? options.forSeconds : options.stopAfterSilence) = seconds;
        } else if (argument == "--names") {
            options.names = value();
            if (!options.names) return "--names takes a template such as \"{artist}/{track:02} {title}\"";
            // A bad template is refused here, while nothing has been recorded yet.
            if (const AudioIO::NameTemplate names(*options.names); names.problem())
                return "--names " + inQuotes(*options.names) + ": " + AudioIO::describe(*names.problem());
        } else if (argument == "--no-master") {
            options.master = false;
        } else if (argument.starts_with("-")) {
            // Tested after the known options and before the folder, so an argument with a leading
            // dash cannot become the folder.
            return "unknown option " + inQuotes(argument);
        } else if (options.folder) {
            return "one folder only, not also " + inQuotes(argument);
        } else {
            options.folder = argument;
        }
    }
    return options;
}
