// shortname PATH
//
// A Windows helper of the end-to-end tests under Wine, never installed or
// shipped: it writes the 8.3 short name the file system gives the existing
// file PATH (the last component only) to its standard output, so that a
// test can name a file by it. A file without one ends it with status 2.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char shortPath[MAX_PATH];
    const DWORD n = GetShortPathNameA(argv[1], shortPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 2;
    std::string name(shortPath, n);
    const std::size_t cut = name.find_last_of("\\/");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), name.data(), static_cast<DWORD>(name.size()), &written, nullptr);
    return 0;
}
