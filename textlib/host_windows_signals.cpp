// The break on Windows: Ctrl-C and Ctrl-Break end the run at once with
// exit code 255; closing the console, logging off and shutting down end it
// as the system would. Each first removes the temporary file of a file
// sorted onto itself, and waits while the main thread holds the break: a
// rewrite in place is finished before the run ends. A process started with
// Ctrl-C disabled keeps it so: a handler does not change that the system
// withholds Ctrl-C from it (Ctrl-Break always comes).
//
// The handler runs on a thread of its own. It ends the process with
// TerminateProcess, which waits on nothing: the main thread, stopped where
// it stands, may hold a lock of the run-time library.
#include "host_windows_internal.h"

namespace textlib::host::windows {

namespace {

// Held by the main thread while a break must wait (the temporary file
// being made or renamed, a rewrite in place), and taken by the handler,
// which never gives it back.
SRWLOCK BreakGate = SRWLOCK_INIT;
// The exit code of a break that is waiting for the gate; 0 while none is.
volatile LONG PendingExit = 0;

// Guarded by BreakGate.
char TemporaryPath[MAX_PATH];
bool TemporaryKept = false;

void removeKeptTemporary() {
    if (TemporaryKept) DeleteFileA(TemporaryPath);
    TemporaryKept = false;
}

[[noreturn]] void endRun(UINT exitCode) {
    removeKeptTemporary();
    TerminateProcess(GetCurrentProcess(), exitCode);
    for (;;) Sleep(INFINITE);  // TerminateProcess on itself does not return
}

BOOL WINAPI onBreak(DWORD event) {
    const bool isBreak = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    const UINT exitCode = isBreak ? 255 : STATUS_CONTROL_C_EXIT;
    InterlockedExchange(&PendingExit, static_cast<LONG>(exitCode));
    AcquireSRWLockExclusive(&BreakGate);
    endRun(exitCode);
}

}  // namespace

void startBreakHandling() { SetConsoleCtrlHandler(onBreak, TRUE); }

void holdBreak() { AcquireSRWLockExclusive(&BreakGate); }

// A break that came during the hold is waiting for the gate: the main
// thread, which holds it, ends the run itself, so that nothing runs on
// after the step the break waited for.
void releaseBreak() {
    if (const LONG pending = PendingExit; pending != 0) endRun(static_cast<UINT>(pending));
    ReleaseSRWLockExclusive(&BreakGate);
}

void keepTemporary(const char* path) {
    lstrcpynA(TemporaryPath, path, MAX_PATH);
    TemporaryKept = true;
}

void forgetTemporary() { TemporaryKept = false; }

void removeTemporary() {
    holdBreak();
    removeKeptTemporary();
    releaseBreak();
}

}  // namespace textlib::host::windows
