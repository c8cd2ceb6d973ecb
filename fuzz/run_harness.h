// Whole runs of a sorter inside the fuzzing process, through the real frame
// and streams: the input bytes stand in a memory file on descriptor 0, the
// output and the console are memory files on descriptors 1 and 2, and the
// three descriptors are put back after every run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame.h"
#include "property_check.h"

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

// One run of the program with the given command tail (cut to 127 characters)
// on the given input text. Names in '<' and '>' arguments are dropped, so a
// run reads and writes the memory files only and never touches a real file.
RunOutcome runInProcess(const textlib::ProgramHooks& hooks, const RunRequest& request);

// The report rules every run keeps: a successful run writes nothing on the
// console; a failed one writes its report there and leaves the output empty,
// unless it is a help run, whose text goes to the output instead.
void checkReportRouting(const RunOutcome& run);

}  // namespace fuzz
