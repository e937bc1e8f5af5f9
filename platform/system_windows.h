// What the Windows side of the platform layer shares. The programs' texts are
// bytes in the ANSI code page, as the C runtime hands the arguments over;
// they cross the wide Win32 API converted from and to that code page.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

std::wstring wideText(std::string_view text);
// A character the code page lacks becomes "?", never a look-alike that could
// name another file.
std::string narrowText(std::wstring_view text);

// Kernel handles fit in 32 bits on 64-bit Windows, so the layer's int slots
// hold them; -1 is INVALID_HANDLE_VALUE.
inline HANDLE handleOf(int descriptor) { return LongToHandle(descriptor); }
inline int descriptorOf(HANDLE handle) { return HandleToLong(handle); }

// Called first by a handler of Ctrl-C or Ctrl-Break, in the thread the
// system started for it: the process does not end before that thread has.
void noteBreakThread();

// Every byte of `bytes` to the handle; false when the system takes no more.
bool writeAll(HANDLE handle, std::string_view bytes);

// The system's own words for an error, without the full stop at its end.
std::string systemMessage(DWORD error);

// The path as it exists: the spelling on disk of its last name, otherwise
// empty.
std::string resolvePathCaseBlind(const std::string& path);
// The identity of the file a path names now; not known when there is none.
FileIdentity identityOfPath(const std::string& path);

}  // namespace platform
