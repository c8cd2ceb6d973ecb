// Whole runs of either sorter on the fake host, driven through the frame's
// own steps, and what a user then sees: the console, standard output, the
// exit code, the files.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "frame.h"
#include "host_fake.h"

namespace fakerun {

// A sorter, a small input of three items in its format, and that input
// sorted.
struct Program {
    const char* name;
    const textlib::ProgramHooks* hooks;
    std::string prefix;
    std::string input;
    std::string sorted;
};
extern const Program Mirodane;
extern const Program Karvelin;
extern const Program* const BothPrograms[2];

struct Seen {
    std::string console;
    std::string output;  // standard output
    int exitCode = 0;    // 0 unless the run stopped
};

// One run of Program with the command line Line (what follows the program
// name), from a fresh start of the frame; a run-time stop ends it early.
// Whatever else the case expects, the run must leave no handle open and no
// temporary file, and break no rule of the host contract.
Seen run(const Program& program, const std::string& line);

// The console after a run that reports Message.
std::string report(const Program& program, const std::string& message);

// Every case starts on a new fake system.
class FakeHost : public ::testing::Test {
protected:
    void SetUp() override;
};

// The bytes of File; fails the test when no such file exists.
std::string bytesOf(const std::string& file);

}  // namespace fakerun
