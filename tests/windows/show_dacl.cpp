// Writes the access list (DACL) of the file named first on standard output
// as the system spells it (SDDL), with whether it is protected from
// inherited entries. The end-to-end tests use it to compare a file's access
// list before and after it was sorted onto itself.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    HANDLE file =
        CreateFileA(argv[1], READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        return 4;
    }
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return 5;
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
              &written, nullptr);
    return 0;
}
