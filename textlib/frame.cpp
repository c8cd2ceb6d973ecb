#include "frame.h"

#include <charconv>
#include <cstring>

#include "command_line.h"
#include "host.h"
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

// The calls whose failure stops the run, as the stop line shows them.
enum StopSite : std::uint32_t {
    EndOfInputTest = 0x00010010,
    ReportOpen = 0x00010020,
    ReportWrite = 0x00010030,
    ReportClose = 0x00010040,
};

const ProgramHooks* Program = nullptr;

std::uint8_t InputBuffer[StreamBufferSize];
std::uint8_t OutputBuffer[StreamBufferSize];
std::uint8_t ReportBuffer[ReportBufferSize];

const char* const StatusMessages[] = {
    "",
    "",
    "File not found",
    "File creation error",
    "Read error",
    "Write error",
    "",
    "Out of memory",
    "LF line ends, file not changed",
    "Line over 255 characters, file not changed",
    "Text after Ctrl-Z, file not changed",
};

// Text without its terminator at Out; returns the end of what it wrote.
char* putText(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

// Value in Width digits of the given base at Out, zeros in front and letters
// in upper case; the value has no more digits than that. Returns the end.
char* putDigits(char* out, int width, std::uint32_t value, int base) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) *out++ = '0';
    for (const char* d = digits; d != end; ++d) {
        *out++ = static_cast<char>(upperChar(static_cast<std::uint8_t>(*d)));
    }
    return out;
}

// "Runtime error NNN at SSSS:OOOO." and CR LF on standard output, then the
// end of the process with the error number as its exit code.
[[noreturn]] void runtimeStop(int errorNumber, StopSite site) {
    char line[40];  // the line takes 33
    char* end = putText(line, "Runtime error ");
    end = putDigits(end, 3, static_cast<std::uint32_t>(errorNumber) % 1000, 10);
    end = putText(end, " at ");
    end = putDigits(end, 4, site >> 16, 16);
    end = putText(end, ":");
    end = putDigits(end, 4, site & 0xFFFF, 16);
    end = putText(end, ".\r\n");
    host::stopProcess(line, static_cast<std::size_t>(end - line), errorNumber);
}

// A file sorted onto itself must not lose what the read dropped: a line cut
// at 255 characters (a file with LF line ends reads as one long line) or
// text behind the Ctrl-Z that ended it. Such a run leaves the file as it was.
void keepDroppedText() {
    readPastMark(InputStream);
    if (statusOnError(StatusReadError)) return;
    const DroppedText& dropped = InputStream.dropped;
    if (dropped.lineFeedInCut) setRunStatus(StatusLineFeedEnds);
    else if (dropped.lineCut) setRunStatus(StatusLongLine);
    else if (dropped.textAfterMark) setRunStatus(StatusTextAfterMark);
}

// An input read in place fails as a read when the file shrank under it;
// each phase that read its text checks that, the file's size included.
void checkInputKept() {
    if (RunStatus == StatusOk && inputShrank(InputStream, true)) setRunStatus(StatusReadError);
}

// The report has nowhere else to go, so a failure to give it stops the run.
void stopOnReportError(StopSite site) {
    if (int error = takeError(); error != 0) runtimeStop(error, site);
}

}  // namespace

void setRunStatus(std::int16_t status) {
    if (RunStatus == StatusOk) RunStatus = status;
}

bool statusOnError(std::int16_t status) {
    if (takeError() == 0) return false;
    // A write refused because the input lost text failed in the read.
    setRunStatus(inputShrank(InputStream, false) ? std::int16_t(StatusReadError) : status);
    return true;
}

TextView statusMessage(std::int16_t status) {
    if (status == StatusTooMany) return textOf(Program->tooManyMessage);
    return textOf(StatusMessages[status]);
}

void reportText(const char* text) {
    writeText(ReportStream, textOf(text));
    stopOnReportError(ReportWrite);
}

void reportNumber(long value) {
    writeNumber(ReportStream, value);
    stopOnReportError(ReportWrite);
}

void reportLine(const char* text) {
    reportText(text);
    writeLineEnd(ReportStream);
    stopOnReportError(ReportWrite);
}

bool atEndOfInput() {
    bool ended = atEnd(InputStream);
    if (int error = takeError(); error != 0) runtimeStop(error, EndOfInputTest);
    return ended;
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
    // A cut command line could name another file or lose an option.
    if (!CommandLineWhole) {
        setRunStatus(StatusUsage);
        return;
    }
    for (std::uint8_t i = 1; i <= ArgumentList.count && RunStatus == StatusOk; ++i) {
        const ArgumentString& typed = ArgumentList.items[i - 1];
        BoundedString working;
        copyString(working, typed);
        upperCase(working);
        // Names keep the case they were typed in; only options are upper-cased.
        switch (charAt(working, 1)) {
            case '/': setRunStatus(Program->parseOptionGroup(working)); break;
            // A name is taken whole; the stream refuses one that is too long.
            case '<': copySubstring(InputName, typed, 2, MaxArgumentLength); break;
            case '>': copySubstring(OutputName, typed, 2, MaxArgumentLength); break;
            default: setRunStatus(StatusUsage); break;
        }
    }
    if (HelpRouting) {
        if (RunStatus == StatusOk) setRunStatus(StatusUsage);
        else HelpRouting = false;
    }
}

void openInput() {
    assignStream(InputStream, InputName, InputBuffer, sizeof InputBuffer);
    openForReading(InputStream);
    if (!statusOnError(StatusFileNotFound)) InputOpen = true;
}

void openOutput() {
    assignStream(OutputStream, OutputName, OutputBuffer, sizeof OutputBuffer);
    openForWriting(OutputStream, &InputStream);
    if (!statusOnError(StatusCreateFailed)) OutputOpen = true;
}

void sortRun() {
    openArena();
    readInPlace(InputStream, OutputStream);
    Program->reader();
    checkInputKept();
    if (RunStatus == StatusOk && OutputStream.held) keepDroppedText();
    if (RunStatus == StatusOk) Program->sorter();
    checkInputKept();
    if (RunStatus == StatusOk) {
        // The output is emptied, or one that names the input gets its new
        // file, only now that the input was read whole: a pipe fed from the
        // output loses nothing, and a failed run leaves the input as it was.
        releaseOutput(OutputStream);
        statusOnError(StatusWriteError);
    }
    if (RunStatus == StatusOk) Program->writer();
    checkInputKept();  // before the last block goes out at the close
    releaseArena();
}

void closeInput() {
    closeStream(InputStream);
    if (takeError() == 0) InputOpen = false;
}

void closeOutput() {
    // A sorted text that did not reach its file whole never takes the place
    // of the input it came from.
    if (RunStatus != StatusOk) discardReplacement(OutputStream);
    // A failed read leaves a distinct output empty, also one whose text had
    // begun to go out when the input lost text.
    if (RunStatus == StatusReadError) emptyOutput(OutputStream);
    closeStream(OutputStream);
    if (!statusOnError(StatusWriteError)) OutputOpen = false;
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
        stopOnReportError(ReportWrite);
        writeLineEnd(ReportStream);
        stopOnReportError(ReportWrite);
    }
    closeReport();
}

void openReport() {
    if (HelpRouting) assignStream(ReportStream, OutputName, ReportBuffer, sizeof ReportBuffer);
    else assignConsole(ReportStream, ReportBuffer, sizeof ReportBuffer);
    openForWriting(ReportStream, nullptr);
    stopOnReportError(ReportOpen);
}

void closeReport() {
    closeStream(ReportStream);
    stopOnReportError(ReportClose);
}

void installProgram(const ProgramHooks& hooks) {
    Program = &hooks;
    takeArena();
}

int runProgram(const ProgramHooks& hooks, int argc, char** argv) {
    host::startProcess(argc, argv);
    installProgram(hooks);
    parseCommandLine(host::readCommandTail());
    setUp();
    if (RunStatus == StatusOk) sortRun();
    finish();
    return 0;
}

}  // namespace textlib
