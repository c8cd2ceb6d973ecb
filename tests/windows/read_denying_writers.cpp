// Reads the file named first as the command type of Windows may: opened
// for reading while it denies writers. It waits the milliseconds of the
// second argument with the file open, so that a program started beside it
// opens the file meanwhile, then copies the file to standard output and
// closes it. The end-to-end tests use it to show that a run whose output
// is that file, fed from this reader, loses nothing.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    char buffer[16384];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        DWORD written = 0;
        if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, n, &written, nullptr) ||
            written != n)
            return 4;
    }
    CloseHandle(file);
    return 0;
}
