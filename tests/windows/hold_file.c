/* Holds a file open as a BBS holds a bulletin it shows to a caller: others
   may read and write it, but not delete or replace it. Makes MARKER once
   the file is held, and lets go after SECONDS.

   hold_file.exe FILE MARKER SECONDS */
#include <stdlib.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE) return 1;
    HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    Sleep((DWORD)_wtoi(argv[3]) * 1000);
    CloseHandle(held);
    return 0;
}
