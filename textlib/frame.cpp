#include "frame.h"

#include <charconv>
#include <cstring>
#include <vector>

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

// The sorted text of a file sorted onto itself, whole in memory before it
// takes the file's place.
std::vector<std::uint8_t> HeldText;
// What the read dropped or misread, taken once the input was read whole.
DroppedText Dropped;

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
    "File in use, file not changed",
    "LF line ends, convert to CR LF",
    "Line over 255 characters, cut",
    "Text after Ctrl-Z, not read",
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

void emptyUnstartedOutput();

// Locks and empties a named output for the text to come (host::startOutput).
int startNamedOutput(TextStream& s) {
    char name[MaxNameLength + 1];
    int error = nameForHost(s, name);
    return error != 0 ? error : host::startOutput(name, s.handle);
}

// The status of a failed step: Status, or StatusFileInUse where another
// run held a lock too long.
std::int16_t statusOf(int error, std::int16_t status) {
    return error == host::FileInUseError ? std::int16_t(StatusFileInUse) : status;
}

// "Runtime error NNN at SSSS:OOOO." and CR LF on standard output, then the
// end of the process with the error number as its exit code. A separate
// output ends empty, as a stop leaves it.
[[noreturn]] void runtimeStop(int errorNumber, StopSite site) {
    char line[40];  // the line takes 33
    char* end = putText(line, "Runtime error ");
    end = putDigits(end, 3, static_cast<std::uint32_t>(errorNumber) % 1000, 10);
    end = putText(end, " at ");
    end = putDigits(end, 4, site >> 16, 16);
    end = putText(end, ":");
    end = putDigits(end, 4, site & 0xFFFF, 16);
    end = putText(end, ".\r\n");
    emptyUnstartedOutput();
    host::stopProcess(line, static_cast<std::size_t>(end - line), errorNumber);
}

// The input's name for the host; null for standard input.
const char* inputNameForHost(char (&name)[MaxNameLength + 1]) {
    if (InputStream.target != StreamTarget::Named || nameForHost(InputStream, name) != 0)
        return nullptr;
    return name;
}

// The whole input, read while its lock keeps other runs from writing it: a
// regular file that is not the output is locked for reading; one sorted
// onto itself is locked already. What the read dropped is taken at its end,
// behind the Ctrl-Z of a regular file too.
void readInput() {
    const bool locked = !OutputStream.held;
    if (locked) {
        char name[MaxNameLength + 1];
        if (int error = host::lockInput(inputNameForHost(name), InputStream.handle); error != 0) {
            setRunStatus(statusOf(error, StatusReadError));
            return;
        }
    }
    readWhole(InputStream);
    if (!statusOnError(StatusReadError)) Program->reader();
    if (RunStatus == StatusOk) {
        readPastMark(InputStream);
        statusOnError(StatusReadError);
    }
    if (locked) host::unlockInput(InputStream.handle);
    Dropped = droppedText(InputStream);
}

// A file sorted onto itself must not lose what the read dropped or misread:
// a line cut at 255 characters, a line that holds an LF (the text has Unix
// or mixed line ends), text behind the Ctrl-Z that ended it. Such a run
// leaves the file as it was.
void keepDroppedText() {
    if (Dropped.lineFeed) setRunStatus(StatusLineFeedEnds);
    else if (Dropped.lineCut) setRunStatus(StatusLongLine);
    else if (Dropped.textAfterMark) setRunStatus(StatusTextAfterMark);
}

// A run to another output that ends without a message tells what its read
// dropped, though its text went out as the input gave it.
void tellDroppedText() {
    if (Dropped.lineFeed) setRunStatus(StatusLineFeedNotice);
    else if (Dropped.lineCut) setRunStatus(StatusLongLineNotice);
    else if (Dropped.textAfterMark && InputStream.regular) setRunStatus(StatusTextAfterMarkNotice);
}

// The output is started, and a held one's text gathered for its file, only
// once the input was read whole: a pipe fed from the output loses nothing,
// and a failed run leaves the input as it was.
void startWriting() {
    TextStream& s = OutputStream;
    if (s.held) {
        HeldText.clear();
        s.collected = &HeldText;
    } else if (s.target == StreamTarget::Named) {
        if (int error = startNamedOutput(s); error != 0) {
            setRunStatus(statusOf(error, StatusWriteError));
            return;
        }
    }
    s.released = true;
}

// A separate named output that the run never started ends empty, as a run
// that emptied it at its open would leave it; never one whose lock another
// run holds.
void emptyUnstartedOutput() {
    TextStream& s = OutputStream;
    if (!OutputOpen || s.held || s.released || s.target != StreamTarget::Named) return;
    if (RunStatus == StatusFileInUse) return;
    if (startNamedOutput(s) == 0) s.released = true;
}

// A held file gets the sorted text only when the whole run succeeded and
// the text reached memory whole; otherwise it stays as it was.
void closeHeldOutput() {
    TextStream& s = OutputStream;
    flushStream(s);
    statusOnError(StatusWriteError);
    const host::FileHandle held = s.handle;
    s.handle = host::NoFile;
    closeStream(s);
    char name[MaxNameLength + 1];
    int error = nameForHost(s, name);
    if (RunStatus == StatusOk && error == 0) {
        error = host::replaceHeldFile(name, held, HeldText.data(), HeldText.size());
        if (error != 0) setRunStatus(statusOf(error, StatusWriteError));
    } else {
        (void)host::closeHandle(held);  // the file stays as it was
    }
    HeldText = std::vector<std::uint8_t>();
}

// Two names of one FIFO would wait on each other at their opens; that is
// seen before either is opened.
bool namesSameFifo() {
    if (isEmpty(InputName) || isEmpty(OutputName)) return false;
    char input[MaxNameLength + 1];
    char output[MaxNameLength + 1];
    if (nameForHost(InputName, input) != 0 || nameForHost(OutputName, output) != 0) return false;
    return host::namesSameFifo(input, output);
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
    const int error = takeError();
    if (error == 0) return false;
    setRunStatus(statusOf(error, status));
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
    if (RunStatus == StatusOk && namesSameFifo()) setRunStatus(StatusCreateFailed);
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
    readInput();
    if (RunStatus == StatusOk && OutputStream.held) keepDroppedText();
    if (RunStatus == StatusOk) Program->sorter();
    if (RunStatus == StatusOk) startWriting();
    if (RunStatus == StatusOk) Program->writer();
    releaseArena();
}

void closeInput() {
    closeStream(InputStream);
    // Its text was read whole: a file that fails to close loses nothing.
    (void)takeError();
    InputOpen = false;
}

void closeOutput() {
    if (OutputStream.held) {
        closeHeldOutput();
    } else {
        emptyUnstartedOutput();
        closeStream(OutputStream);
        statusOnError(StatusWriteError);
    }
    OutputOpen = false;
}

void finish() {
    const bool held = OutputOpen && OutputStream.held;
    if (InputOpen) closeInput();
    if (OutputOpen) closeOutput();
    if (RunStatus == StatusOk && !held) tellDroppedText();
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
    // Nothing is read for the help text: a named destination is emptied at
    // once. One that another run holds is left as it was, and the console
    // says so instead.
    if (ReportStream.target == StreamTarget::Named) {
        const int error = startNamedOutput(ReportStream);
        if (error == host::FileInUseError) {
            closeStream(ReportStream);
            (void)takeError();
            HelpRouting = false;
            RunStatus = StatusFileInUse;
            return openReport();
        }
        if (error != 0) runtimeStop(error, ReportOpen);
    }
    ReportStream.released = true;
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
