#pragma once

#include <map>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a program with an argument list (never through a shell) and collects its output. `environment`
// entries are added to, or replace, this process's environment; an empty value removes the variable.
ProgramResult runProgram(const std::vector<std::string>& command,
                         const std::map<std::string, std::string>& environment = {});

// Runs the built tidemark with these arguments.
ProgramResult runTidemark(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment = {});

// Output lines without their line breaks.
std::vector<std::string> linesOf(const std::string& text);
