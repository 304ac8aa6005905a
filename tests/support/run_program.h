#pragma once

#include <map>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a program as support/child_process.h says and collects its output; what it left running in its
// process group is ended when it ends. `environment`
// entries are added to, or replace, this process's environment; an empty value removes the variable.
ProgramResult runProgram(const std::vector<std::string>& command,
                         const std::map<std::string, std::string>& environment = {});

// Runs the built tidemark with these arguments.
ProgramResult runTidemark(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment = {});

// Output lines without their line breaks.
std::vector<std::string> linesOf(const std::string& text);
