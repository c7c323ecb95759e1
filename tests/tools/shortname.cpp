// shortname
//
// A Windows helper of the end-to-end tests under Wine, never installed or
// shipped: it writes the 8.3 short name the file system gives the one file
// in the current directory to its standard output, so that a test can name
// a file by it. The file is found and asked about in Unicode, so its long
// name may hold characters no code page has. No file, or a file without a
// short name, ends it with status 2.
#include <windows.h>

#include <string>

int main() {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) return 2;
    std::wstring name;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) name = found.cFileName;
    } while (name.empty() && FindNextFileW(search, &found));
    FindClose(search);
    wchar_t shortName[MAX_PATH];
    const DWORD n = name.empty() ? 0 : GetShortPathNameW(name.c_str(), shortName, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 2;
    // Short names are ASCII.
    std::string text;
    for (DWORD i = 0; i < n; ++i) text += static_cast<char>(shortName[i] < 0x80 ? shortName[i] : '_');
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return 0;
}
