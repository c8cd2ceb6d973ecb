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
bool CommandLineWhole = true;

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

// Value in Width digits of the given base, zeros in front and letters in
// upper case; the value has no more digits than that.
void putDigits(char* out, int width, std::uint32_t value, int base) {
    char digits[16];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, value, base).ptr - digits);
    std::memset(out, '0', static_cast<std::size_t>(width - n));
    for (int i = 0; i < n; ++i) out[width - n + i] = static_cast<char>(upperChar(static_cast<std::uint8_t>(digits[i])));
}

// "Runtime error NNN at SSSS:OOOO." and CR LF on standard output, then the
// end of the process with the error number as its exit code.
[[noreturn]] void runtimeStop(int errorNumber, StopSite site) {
    char line[33];
    std::memcpy(line, "Runtime error ", 14);
    putDigits(line + 14, 3, static_cast<std::uint32_t>(errorNumber) % 1000, 10);
    std::memcpy(line + 17, " at ", 4);
    putDigits(line + 21, 4, site >> 16, 16);
    line[25] = ':';
    putDigits(line + 26, 4, site & 0xFFFF, 16);
    std::memcpy(line + 30, ".\r\n", 3);
    host::stopProcess(line, sizeof line, errorNumber);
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

void parseCommandLine(std::string_view text) {
    CommandTail tail;
    tail.length = static_cast<std::uint8_t>(text.size() < MaxArgumentLength ? text.size() : MaxArgumentLength);
    if (tail.length > 0) std::memcpy(tail.chars, text.data(), tail.length);
    bool fits = parseCommandTail(tail);
    CommandLineWhole = fits && text.size() <= MaxArgumentLength;
}

void parseCommandLine(const host::CommandText& line) {
    parseCommandLine(line.text);
    if (!line.rebuilt) return;
    bool same = ArgumentList.count == line.arguments.size();
    for (std::uint8_t i = 0; same && i < ArgumentList.count; ++i) {
        const ArgumentString& item = ArgumentList.items[i];
        same = std::string_view(reinterpret_cast<const char*>(item.chars), item.length) == line.arguments[i];
    }
    // An argument the join could not protect split, merged or ended the
    // list early, or there were more than the list holds: the line is not
    // what was typed.
    if (!same) CommandLineWhole = false;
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
