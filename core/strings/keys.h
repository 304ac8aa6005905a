/*
 * Ties each key to its name by position alone. An enumerator's value is its index into keyNames,
 * the length of that array gives keyCount, and allKeys is made by turning the indices back into
 * keys. The enum and the array must therefore have the same order and the same length, or lookups
 * return the name of another key.
 */
#pragma once

#include <array>
#include <string_view>

// The keys of the string table, in the order the string dump walks them. The raw value is the case name.
enum class K {
    // The first key is 0 and the rest follow without explicit values. Giving one a value of its
    // own would break the indexing. L::Table is a map ordered by these values, so walking it also
    // follows this order.
    tagline,
    tagline2,
    step1,
    step2,
    step3,
    waiting,
    waitLong,
    openSettings,
    lowLevel,
    recording,
    recordingAuto,
    noBrowser,
    nothingBrowser,
    nothingSystem,
    cantStart,
    exportFailed,
    itemName,
    finding,
    exporting,
    discardQ,
    discardYes,
    cancel,
    newTake,
    recordFrom,
    srcBrowser,
    srcSystem,
    autoStop,
    autoArm,
    openFolder,
    stop,
    record,
    // A pair of One and Many keys suits L::counted(), which takes the first for exactly 1 and the
    // second for everything else, zero included.
    countOne,
    countMany,
    exportOne,
    exportMany,
    exportedOne,
    exportedMany,
    masterOn,
    masterOff,
    tone,
    natural,
    warm,
    bright,
    level,
    standard,
    loud,
    file,
    preview,
    joinHelp,
    removeHelp,
    savedIn,
    showFinder,
    backAdjust,
    again,
    about,
    quit,
    undo,
    cut,
    copy,
    paste,
    selectAll,
    minimize,
    usage,
    language,
    followSystem,
    stoppedBySelf,
    foundOne,
    foundMany,
    lastTake,
    openLastTake,
    diskHours,
    diskMinutes,
    diskLow,
    diskStopped,
    diskNoRoom,
    exportNoRoom,
    discardSavedQ,
    openBusy,
    dropoutsOne,
    dropoutsMany,
    dropoutsSoFarOne,
    dropoutsSoFarMany,
    tooShort,
    settings,
    close,
    appsPlaying,
    noOtherApp,
    nowPlaying,
    titleByArtist,
    songsSoFarOne,
    // As the last key it has the value 90, one less than the size of keyNames. A key added after
    // it needs its name at the end of that array and the array's size raised by one; with the size
    // raised but no name given, the last entry would be an empty string.
    songsSoFarMany,
};

// Laid out by hand: keys are added at the end in blocks, and a reflow of the columns would touch every line.
// clang-format off
inline constexpr std::array<std::string_view, 91> keyNames = {
    "tagline",        "tagline2",      "step1",         "step2",        "step3",         "waiting",
    "waitLong",       "openSettings",  "lowLevel",      "recording",    "recordingAuto", "noBrowser",
    "nothingBrowser", "nothingSystem", "cantStart",     "exportFailed", "itemName",      "finding",
    "exporting",      "discardQ",      "discardYes",    "cancel",       "newTake",       "recordFrom",
    "srcBrowser",     "srcSystem",     "autoStop",      "autoArm",      "openFolder",    "stop",
    "record",         "countOne",      "countMany",     "exportOne",    "exportMany",    "exportedOne",
    "exportedMany",   "masterOn",      "masterOff",     "tone",         "natural",       "warm",
    "bright",         "level",         "standard",      "loud",         "file",          "preview",
    "joinHelp",       "removeHelp",    "savedIn",       "showFinder",   "backAdjust",    "again",
    "about",          "quit",          "undo",          "cut",          "copy",          "paste",
    "selectAll",      "minimize",      "usage",
    "language",       "followSystem",  "stoppedBySelf", "foundOne",     "foundMany",     "lastTake",
    "openLastTake",   "diskHours",     "diskMinutes",   "diskLow",      "diskStopped",   "diskNoRoom",
    "exportNoRoom",   "discardSavedQ", "openBusy",
    "dropoutsOne",    "dropoutsMany",  "dropoutsSoFarOne", "dropoutsSoFarMany",
    "tooShort",
    "settings",       "close",
    "appsPlaying",    "noOtherApp",
    "nowPlaying",     "titleByArtist", "songsSoFarOne", "songsSoFarMany",
};
// clang-format on

inline constexpr size_t keyCount = keyNames.size();

// K::step1 has the value 2 and gives keyNames[2], "step1". The index is not checked, so the key
// must be a declared one. The view points at a string literal and stays valid for the whole run.
inline constexpr std::string_view rawValue(K key) {
    return keyNames[static_cast<size_t>(key)];
}

// Every key in declaration order.
inline constexpr std::array<K, keyCount> allKeys = [] {
    std::array<K, keyCount> keys{};
    // The cast back is sound because the values run from 0 without holes. A key without a name in
    // keyNames would lie beyond keyCount and be left out of every walk over allKeys, the string
    // checks included.
    for (size_t i = 0; i < keyCount; ++i) keys[i] = static_cast<K>(i);
    return keys;
}();
