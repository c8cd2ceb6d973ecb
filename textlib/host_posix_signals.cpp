// The POSIX host's signals: the break, the file-size limit, and the
// handlers that keep an ending run from leaving a temporary file behind.
// Those handlers are put in place only once a temporary file is made: a run
// that makes none starts with no more than the break's.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "host_posix_internal.h"

namespace textlib::host::posix {

namespace {

// Every signal but the break that can be caught and whose default action
// ends the process: a crash and a reader that closed the pipe included, so
// that they end the run as they would once the temporary file is gone.
const int EndingSignals[] = {
    SIGHUP,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,   SIGXCPU, SIGPIPE,
    SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,  SIGABRT,   SIGSTKFLT, SIGPOLL, SIGPWR,
};

// The temporary file, while it exists: its name in the directory open on
// TemporaryDirectory. The handlers read them, so they change only while
// signals are held.
int TemporaryDirectory = -1;
char TemporaryName[NAME_MAX + 1];
bool EndingSignalsCaught = false;
// What each signal did before its handler came: a handler there (a
// sanitizer's, a test harness's) takes the signal on once the file is gone.
struct sigaction Before[NSIG];

void removeNotedFile() {
    if (TemporaryName[0] != '\0') ::unlinkat(TemporaryDirectory, TemporaryName, 0);
    TemporaryName[0] = '\0';
}

void onBreak(int) {
    removeNotedFile();
    _exit(255);
}

// Ends the process by Signal as its default action would, once the handler
// returns: a fault raises itself again, a signal sent acts at once. A
// handler that was there before gets the signal instead.
void onEndingSignal(int signal, siginfo_t* info, void* context) {
    const int error = errno;
    removeNotedFile();
    const struct sigaction& before = Before[signal];
    errno = error;
    if (before.sa_flags & SA_SIGINFO) return before.sa_sigaction(signal, info, context);
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
        return before.sa_handler(signal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = error;
}

// With signals held, so that one ignored at start, which gets its handler
// for a moment, is ignored again before it could meet it.
void catchEndingSignal(int signal) {
    if (signal <= 0 || signal >= NSIG) return;
    struct sigaction action {};
    action.sa_sigaction = onEndingSignal;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    struct sigaction& before = Before[signal];
    if (::sigaction(signal, &action, &before) != 0) return;
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN)
        ::sigaction(signal, &before, nullptr);
}

void catchEndingSignals() {
    if (EndingSignalsCaught) return;
    EndingSignalsCaught = true;
    for (int s : EndingSignals) catchEndingSignal(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catchEndingSignal(s);
}

}  // namespace

void startSignals() {
    // The break's handler, unless it is ignored: it was at start, and stays so.
    struct sigaction before {};
    if (::sigaction(SIGINT, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
        struct sigaction action {};
        action.sa_handler = onBreak;
        sigfillset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
    }
    // A file-size limit makes the write fail, which the run reports.
    ::signal(SIGXFSZ, SIG_IGN);
}

SignalHold holdSignals() {
    sigset_t all;
    sigfillset(&all);
    SignalHold hold;
    ::sigprocmask(SIG_BLOCK, &all, &hold.before);
    return hold;
}

void releaseSignals(const SignalHold& hold) { ::sigprocmask(SIG_SETMASK, &hold.before, nullptr); }

void noteTemporaryFile(int directory, const char* name) {
    catchEndingSignals();
    TemporaryDirectory = directory;
    std::strncpy(TemporaryName, name, sizeof TemporaryName - 1);
}

void forgetTemporaryFile() { TemporaryName[0] = '\0'; }

void removeTemporaryFile() {
    SignalHold hold = holdSignals();
    removeNotedFile();
    releaseSignals(hold);
}

}  // namespace textlib::host::posix
