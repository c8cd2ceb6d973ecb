// Takes the lock that runs of the programs take on a file, as another run
// would hold it: the byte at 0x7FFFFFFFFFFFFFFE of the file named first,
// shared or exclusive as the second argument says. It says "locked" on
// standard output once it holds the lock and keeps it until its standard
// input ends. The end-to-end tests use it to show that a run waits for
// that lock, and for how long.
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HANDLE file =
        CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    const DWORD flags = std::strcmp(argv[2], "exclusive") == 0 ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!LockFileEx(file, flags, 0, 1, 0, &at)) return 4;
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "locked\n", 7, &n, nullptr);
    char buffer[64];
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
    return 0;
}
