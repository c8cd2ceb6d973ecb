// The run that both sorters share: defaults, the argument loop and the help
// rule, the input and output streams, the item arena, one run status and the
// one report at the end. Each program plugs in its own pieces as hooks.
//
// Every step looks at RunStatus first and does nothing unless it is 0, so the
// first problem found is the one reported. The exit code is 0 after every run
// that reaches its end.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "host.h"
#include "text_stream.h"

namespace textlib {

enum : std::int16_t {
    StatusOk = 0,
    StatusUsage = 1,
    StatusFileNotFound = 2,
    StatusCreateFailed = 3,
    StatusReadError = 4,
    StatusWriteError = 5,
    StatusTooMany = 6,
    StatusOutOfMemory = 7,
    // A file sorted onto itself whose read dropped text is left as it was.
    StatusLineFeedEnds = 8,
    StatusLongLine = 9,
    StatusTextAfterMark = 10,
    // Another run held the file's lock too long; nothing was written.
    StatusFileInUse = 11,
    // What a run to another output dropped, told after its text went out.
    StatusLineFeedNotice = 12,
    StatusLongLineNotice = 13,
    StatusTextAfterMarkNotice = 14,
};

constexpr std::size_t StreamBufferSize = 16384;
constexpr std::size_t ReportBufferSize = 128;

// What each program brings to the run.
struct ProgramHooks {
    const char* messagePrefix;   // "MIRODANE: "
    const char* tooManyMessage;  // the message for StatusTooMany
    void (*setKeyDefaults)();
    // Takes an option argument (upper-cased, beginning with '/') apart;
    // gives the status it leaves.
    std::int16_t (*parseOptionGroup)(BoundedString& group);
    void (*showHelp)();  // writes to ReportStream
    void (*reader)();
    void (*sorter)();
    void (*writer)();
};

extern std::int16_t RunStatus;
extern BoundedString InputName;   // empty: standard input
extern BoundedString OutputName;  // empty: standard output
extern bool InputOpen;
extern bool OutputOpen;
extern bool HelpRouting;  // the report goes to the output instead of the console
extern TextStream InputStream;
extern TextStream OutputStream;
extern TextStream ReportStream;

// Sets RunStatus to Status unless an earlier problem already set it: the
// first problem found is the one reported.
void setRunStatus(std::int16_t status);
// Takes the pending stream error; when there was one, sets Status as
// setRunStatus does (a lock another run held too long: StatusFileInUse).
// True when there was an error.
bool statusOnError(std::int16_t status);

// The message for a status 2..14, in the running program's words.
TextView statusMessage(std::int16_t status);

// Pieces of the report, each one write call on ReportStream; the help texts
// are written with them.
void reportText(const char* text);
void reportNumber(long value);
// Text, then CR LF.
void reportLine(const char* text);

// The readers' test for the end of the input: true when no data is left or
// the next character is Ctrl-Z. A failure of the test stops the run.
bool atEndOfInput();

void setUp();
void parseArguments();
void openInput();
void openOutput();
void sortRun();
void closeInput();
void closeOutput();
void finish();
void openReport();
void closeReport();

// Makes Hooks the running program's pieces and takes the item arena, without
// the process start of runProgram, so that a harness can drive setUp,
// sortRun and finish itself.
void installProgram(const ProgramHooks& hooks);

// One whole run of the program from the process arguments; returns the exit
// code.
int runProgram(const ProgramHooks& hooks, int argc, char** argv);

}  // namespace textlib
