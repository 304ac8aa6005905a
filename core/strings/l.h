#pragma once

#include "strings/keys.h"
#include "strings/lang.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The string lookup: which language is current, and the text of a key in it.
namespace L {

// Every key's eight texts, indexed by the language's column.
using Table = std::map<K, std::vector<std::string>>;

// A language code that overrides the system's languages. Written on the main thread only (command line,
// launch, language menu); read on every lookup.
inline std::optional<std::string> forced;

// The current interface language, worked out again on every call: the forced code, else the system's
// first preferred language, else English.
Lang lang();

// The text of a key in the current language.
const std::string& s(K key);

const Table& table();

// A text with its first placeholder filled in the way the platform's printf-style formatting would: "%d"
// takes the number, "%@" the string. A text with two is filled by two calls, in order.
std::string format(std::string_view text, int64_t number);
std::string format(std::string_view text, std::string_view argument);
// A text with two "%@" filled in, in order. The second is looked for in the text only, never in what the
// first brought in: a title holding "%@" stays as it is.
std::string format(std::string_view text, std::string_view first, std::string_view second);

// A counted text in the current language: the `one` key for exactly 1, the `many` key for every other
// count, zero included.
std::string counted(K one, K many, int64_t count);

// How long a disk can still record, in whole minutes rounded down: from an hour on, `hoursText` with the
// hours and the minutes past them ("%d h %d min"), below it `minutesText` with the minutes ("%d min").
std::string timeLeft(std::string_view hoursText, std::string_view minutesText, double seconds);

} // namespace L
