/*
 * Drives a sorter's whole run inside the test process and gathers what it left on the fake host. A
 * run parses the command line and installs the program's hooks first, then takes the frame's steps
 * until they end or a stop cuts them short, and only then reads the console and standard output
 * and checks for leftovers. All of this works on the one shared state of the host, which the run
 * does not reset, so files that a case added beforehand are what the run finds.
 */
#include "fake_run.h"

#include <string_view>

#include "command_line.h"
#include "line_program.h"
#include "paragraph_program.h"

namespace fakerun {

const Program Mirodane = {"mirodane", &mirodane::Program, "MIRODANE: ", "pear\r\napple\r\nfig\r\n",
                          "apple\r\nfig\r\npear\r\n"};
const Program Karvelin = {"karvelin", &karvelin::Program,
                          "KARVELIN: ", "pear\r\n\r\napple\r\n\r\nfig\r\n",
                          "apple\r\n\r\nfig\r\n\r\npear\r\n"};
const Program* const BothPrograms[2] = {&Mirodane, &Karvelin};

namespace {

// The steps of runProgram after the process start.
void wholeRun() {
    textlib::setUp();
    // A status other than StatusOk after setUp skips the sort, but finish is called either way.
    if (textlib::RunStatus == textlib::StatusOk) textlib::sortRun();
    textlib::finish();
}

}  // namespace

Seen run(const Program& program, const std::string& line) {
    textlib::parseCommandLine(std::string_view(line));
    textlib::installProgram(*program.hooks);
    Seen seen;
    if (hostfake::runUntilStop(wholeRun)) seen.exitCode = hostfake::lastStop().exitCode;
    seen.console = hostfake::console().bytes;
    seen.output = hostfake::standardOutput().bytes;
    // Whatever the run did, it leaves nothing behind and breaks no rule.
    EXPECT_EQ(hostfake::openHandles(), 0) << "handles left open";
    // A stopped run ends the process, which takes its memory with it.
    EXPECT_TRUE(hostfake::lastStop().stopped || hostfake::textMemoryHeld() == 0)
        << "memory for a whole text kept";
    for (const std::string& name : hostfake::names())
        EXPECT_EQ(name.find(".~"), std::string::npos) << "temporary file left: " << name;
    for (const std::string& rule : hostfake::takeViolations())
        ADD_FAILURE() << "host contract broken: " << rule;
    return seen;
}

std::string report(const Program& program, const std::string& message) {
    return program.prefix + message + "\r\n";
}

void FakeHost::SetUp() { hostfake::reset(); }

std::string bytesOf(const std::string& file) {
    const hostfake::File* f = hostfake::find(file);
    if (!f) {
        ADD_FAILURE() << "no file " << file;
        // ADD_FAILURE does not end the test, so the caller gets an empty text and goes on with the
        // failure already recorded.
        return "";
    }
    return f->bytes;
}

}  // namespace fakerun
