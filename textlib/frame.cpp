#include "frame.h"

#include "command_line.h"
#include "item_arena.h"

namespace textlib {

std::int16_t RunStatus = StatusOk;
BoundedString InputName;
BoundedString OutputName;
bool InputOpen = false;
bool OutputOpen = false;
bool HelpRouting = false;
TextStream InputStream;
TextStream OutputStream;
TextStream ReportStream;

namespace {

const ProgramHooks* Program = nullptr;

std::uint8_t InputBuffer[StreamBufferSize];
std::uint8_t OutputBuffer[StreamBufferSize];
std::uint8_t ReportBuffer[ReportBufferSize];

const char* const StatusMessages[] = {
    "", "", "File not found", "File creation error", "Read error", "Write error", "", "Out of memory",
};

void setStatus(std::int16_t status) {
    if (RunStatus == StatusOk) RunStatus = status;
}

}  // namespace

TextView statusMessage(std::int16_t status) {
    if (status == StatusTooMany) return textOf(Program->tooManyMessage);
    return textOf(StatusMessages[status]);
}

void reportText(const char* text) { writeText(ReportStream, textOf(text)); }

void reportNumber(long value) { writeNumber(ReportStream, value); }

void reportLine(const char* text) {
    reportText(text);
    writeLineEnd(ReportStream);
}

void setUp() {
    RunStatus = StatusOk;
    takeError();
    clearString(InputName);
    clearString(OutputName);
    InputOpen = false;
    OutputOpen = false;
    HelpRouting = false;
    Program->setKeyDefaults();
    parseArguments();
    if (RunStatus == StatusOk) openInput();
    if (RunStatus == StatusOk) openOutput();
}

void parseArguments() {
    for (std::uint8_t i = 1; i <= ArgumentList.count && RunStatus == StatusOk; ++i) {
        const ArgumentString& typed = ArgumentList.items[i - 1];
        BoundedString working;
        copyString(working, typed);
        upperCase(working);
        // Names keep the case they were typed in; only options are upper-cased.
        switch (charAt(working, 1)) {
            case '/': Program->parseOptionGroup(working); break;
            case '<': copySubstring(InputName, typed, 2, MaxNameLength); break;
            case '>': copySubstring(OutputName, typed, 2, MaxNameLength); break;
            default: RunStatus = StatusUsage; break;
        }
    }
    if (HelpRouting) {
        if (RunStatus == StatusOk) RunStatus = StatusUsage;
        else HelpRouting = false;
    }
}

void openInput() {
    assignStream(InputStream, InputName, InputBuffer, sizeof InputBuffer);
    openForReading(InputStream);
    if (takeError() != 0) RunStatus = StatusFileNotFound;
    else InputOpen = true;
}

void openOutput() {
    assignStream(OutputStream, OutputName, OutputBuffer, sizeof OutputBuffer);
    openForWriting(OutputStream, &InputStream);
    if (takeError() != 0) RunStatus = StatusCreateFailed;
    else OutputOpen = true;
}

void sortRun() {
    openArena();
    Program->reader();
    if (RunStatus == StatusOk) Program->sorter();
    if (RunStatus == StatusOk) {
        // An output that names the input is emptied only now, after the input
        // was read whole, so a failed run leaves that file as it was.
        releaseHeldOutput(OutputStream);
        if (takeError() != 0) RunStatus = StatusWriteError;
    }
    if (RunStatus == StatusOk) Program->writer();
    releaseArena();
}

void closeInput() {
    closeStream(InputStream);
    if (takeError() == 0) InputOpen = false;
}

void closeOutput() {
    closeStream(OutputStream);
    if (takeError() != 0) setStatus(StatusWriteError);
    else OutputOpen = false;
}

void finish() {
    if (InputOpen) closeInput();
    if (OutputOpen) closeOutput();
    if (RunStatus == StatusOk) return;
    openReport();
    if (RunStatus == StatusUsage) {
        Program->showHelp();
    } else {
        reportText(Program->messagePrefix);
        writeText(ReportStream, statusMessage(RunStatus));
        writeLineEnd(ReportStream);
    }
    closeReport();
}

void openReport() {
    if (HelpRouting) assignStream(ReportStream, OutputName, ReportBuffer, sizeof ReportBuffer);
    else assignConsole(ReportStream, ReportBuffer, sizeof ReportBuffer);
    ReportStream.checked = true;
    openForWriting(ReportStream, nullptr);
}

void closeReport() { closeStream(ReportStream); }

void installProgram(const ProgramHooks& hooks) {
    Program = &hooks;
    takeArena();
}

int runProgram(const ProgramHooks& hooks, int argc, char** argv) {
    host::startProcess(argc, argv);
    installProgram(hooks);
    parseCommandLine();
    setUp();
    if (RunStatus == StatusOk) sortRun();
    finish();
    return 0;
}

}  // namespace textlib
