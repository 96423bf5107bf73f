// What a conformance run found, and its three report forms.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace d5813_conform {

struct CaseReport {
    const Case* c = nullptr;
    Status status = Status::pass;
    std::string detail;
    std::string output;  // what the library wrote during the case
};

struct FamilyReport {
    std::string name;
    std::vector<CaseReport> cases;
    std::string output;  // what the library wrote outside any case
    int count(Status s) const;
};

struct RunReport {
    std::string library;
    bool strict = false;
    std::vector<FamilyReport> families;
    std::string error;  // the library could not be loaded at all
    bool cannot_load = false;
    // Failures of the run outside any case, one line each: the library
    // ended the process while it loaded, or while it unloaded.
    std::vector<std::string> problems;
    bool load_fault = false;  // the first of them, and nothing ran
    // Whether every case ran and reported the exports it calls, and then
    // the exports of the library that no case calls.
    bool calls_judged = false;
    std::vector<std::string> uncovered;
    int count(Status s) const;
    // Failed or crashed cases, and with --strict the differing ones and the
    // exports no case calls too.
    bool conforms() const;
};

void write_text(std::FILE* out, const RunReport& report);
// The report files; false with error set ("cannot write PATH: why") when
// the file could not be written whole.
bool write_json(const std::string& path, const RunReport& report, std::string& error);
bool write_junit(const std::string& path, const RunReport& report, std::string& error);

}  // namespace d5813_conform
