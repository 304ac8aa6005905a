/*
 * Reduces each stream to a file name and a self-given name through applicationOf before matching
 * or listing it, so a rule listed from a stream matches that stream again.
 */
#include "capture/application_rule.h"

#include <algorithm>

ApplicationRule applicationOf(const AudioProcess& stream) {
    const size_t slash = stream.binary.rfind('/');
    return {slash == std::string::npos ? stream.binary : stream.binary.substr(slash + 1), stream.name};
}

bool matchesApplication(const ApplicationRule& rule, const AudioProcess& stream, int64_t ownPid) {
    // Without the first test an empty rule would match streams that give no name. An ownPid of 0
    // excludes nothing, since 0 also marks a stream whose process is unknown.
    if (rule.empty() || (ownPid != 0 && stream.pid == ownPid)) return false;
    const ApplicationRule of = applicationOf(stream);
    if (rule.binary.empty()) return of.name == rule.name || of.binary == rule.name;
    return of.binary == rule.binary && (rule.name.empty() || of.name == rule.name);
}

bool namesApplication(const ApplicationRule& rule, const std::string& client) {
    const auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    const std::string& known = rule.name.empty() ? rule.binary : rule.name;
    // An empty text is found in every string, so an empty rule must be turned away first.
    return !known.empty() && lower(client).find(lower(known)) != std::string::npos;
}

std::vector<ApplicationRule> playingApplications(const std::vector<AudioProcess>& streams, int64_t ownPid) {
    std::vector<ApplicationRule> applications;
    for (const AudioProcess& stream : streams) {
        if (ownPid != 0 && stream.pid == ownPid) continue;
        ApplicationRule application = applicationOf(stream);
        if (application.empty() ||
            std::find(applications.begin(), applications.end(), application) != applications.end())
            continue;
        applications.push_back(std::move(application));
    }
    return applications;
}
