// Whole runs of a sorter inside the fuzzing process, through the real frame
// and streams: the input bytes stand in a memory file on descriptor 0, the
// output and the console are memory files on descriptors 1 and 2, and the
// three descriptors are put back after every run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "frame.h"
#include "property_check.h"
#include "text_model.h"

namespace fuzz {

struct RunOutcome {
    std::int16_t status;  // RunStatus at the end of the run
    bool helpRouting;     // the report went to the output
    std::string output;   // what the run wrote on standard output
    std::string console;  // what it wrote on the console
};

// A fuzz input taken apart: the command tail before the first LF, the input
// text behind it; without an LF the whole input is text.
struct RunRequest {
    std::string_view tail;
    std::string_view text;
};
RunRequest splitRunInput(const std::uint8_t* data, std::size_t size);

// Makes the memory files and keeps the real standard error for reports.
// Called from LLVMFuzzerInitialize, before the fuzzer may move descriptor 2.
void prepareRuns();

// One run of the program with the given command tail (refused when over
// 127 characters, as a command line is) on the given input text. Names in
// '<' and '>' arguments are dropped, so a run reads and writes the memory
// files only and never touches a real file.
RunOutcome runInProcess(const textlib::ProgramHooks& hooks, const RunRequest& request);

// A run whose names are let through into the scratch directory, and what it
// did with its files, seen from inside the run.
struct FileRunOutcome {
    RunOutcome run;
    std::string outputName;  // as the run took it; empty: standard output
    bool outputExisted;      // the named output was there before the run
    dev_t outputDevice;      // and was this file (symlinks followed)
    ino_t outputInode;
    bool outputHeld;  // the output was found to be the input's own file
    bool inputOpened;
    dev_t inputDevice;
    ino_t inputInode;
};

// One run with the given command tail whose '<' and '>' names each stand
// behind the scratch directory's path. A name that is absolute or climbs
// with ".." is dropped, as is one that would then not fit its argument.
// Standard input is the memory file holding the request's text, or the
// file StandardInput when it is not -1.
FileRunOutcome runOnFiles(const textlib::ProgramHooks& hooks, const RunRequest& request,
                          int standardInput);

// The report rules every run keeps: a successful run writes nothing on the
// console; a failed one writes its report there and leaves the output empty,
// unless it is a help run, whose text goes to the output instead.
void checkReportRouting(const RunOutcome& run);

// Whether the status is one that a run tells after it wrote its whole text:
// what its read dropped.
bool isNotice(std::int16_t status);
// The status a run to another output ends with after a read with that loss,
// its text written whole; Ok when nothing was lost.
std::int16_t noticeOf(Loss loss);

}  // namespace fuzz
