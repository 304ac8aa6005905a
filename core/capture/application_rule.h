#pragma once

#include "capture/audio_server.h"

#include <cstdint>
#include <string>
#include <vector>

// One application as the source of a take, kept as what the application says of itself and never as a
// graph node: a player that restarts mid-take comes back as new nodes, and its new streams must still be
// taken while no other program's are.
struct ApplicationRule {
    std::string binary; // the executable's file name, without its folder; empty: any
    std::string name;   // the name the application gives itself; empty: any

    bool operator==(const ApplicationRule&) const = default;
    bool empty() const { return binary.empty() && name.empty(); }
    // What a person knows the application by.
    const std::string& label() const { return name.empty() ? binary : name; }
};

// The rule a stream belongs to. Its binary counts by file name only: players give a bare name or a
// whole path, and a program moved to another folder is still the same program.
ApplicationRule applicationOf(const AudioProcess& stream);

// Whether `stream` belongs to the application. A rule with a binary takes that binary's streams (and of
// those, with a name, only the ones of that name: one binary may run several applications); a rule with
// a name only takes the name as the application gives it or as its binary's file name, since a person
// may know either. The streams of process `ownPid` never belong to any application.
bool matchesApplication(const ApplicationRule& rule, const AudioProcess& stream, int64_t ownPid);

// Whether the media player `client` (its desktop entry or bus name, as the now-playing titles give it) is
// the application, so that only its titles name the songs: the player's name for itself, else its
// binary, found in the client's name whatever the case ("Rhythmbox" in "org.gnome.Rhythmbox3").
bool namesApplication(const ApplicationRule& rule, const std::string& client);

// The applications that play among `streams`, one for each binary and name, in the order of their first
// stream; those of process `ownPid` and streams that say nothing of themselves left out.
std::vector<ApplicationRule> playingApplications(const std::vector<AudioProcess>& streams, int64_t ownPid);
