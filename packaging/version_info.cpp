// Prints the version resource of each program named on the command line the
// way the system reads it for the file properties dialog: the fixed numeric
// versions, then the text fields, one "name=value" line each.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

const char* const kFields[] = {"FileDescription", "FileVersion", "ProductName", "ProductVersion",
                               "OriginalFilename", "LegalCopyright"};

// A binary version: four 16-bit parts in two 32-bit halves.
void PrintVersion(const char* name, DWORD high, DWORD low) {
    std::printf("%s=%u.%u.%u.%u\n", name, unsigned(HIWORD(high)), unsigned(LOWORD(high)), unsigned(HIWORD(low)),
                unsigned(LOWORD(low)));
}

bool PrintVersionInfo(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return false;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return false;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) return false;
    std::printf("%s\n", path);
    PrintVersion("FixedFileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    PrintVersion("FixedProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    // The first translation listed is the block the properties dialog shows.
    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation))
        return false;
    for (const char* field : kFields) {
        char query[128];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translations[0].language,
                      translations[0].codePage, field);
        char* value = nullptr;
        UINT valueLength = 0;
        if (VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&value), &valueLength) && value)
            std::printf("%s=%s\n", field, value);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (!PrintVersionInfo(argv[i])) {
            std::printf("%s\nno version resource\n", argv[i]);
            status = 1;
        }
    }
    return status;
}
