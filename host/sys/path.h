// Path translation between the client's Windows-form paths (GBK, drive C: for the root,
// either separator) and Linux paths (UTF-8). Names that do not exist as written are
// matched without regard to ASCII case, since the client's data names files in any case.
#pragma once

#include "host/base/types.h"

#include <string>

namespace host {

// The Linux path (absolute, UTF-8) of a Windows-form path. The GBK text is converted first
// and only then split at '\' and '/', so a trail byte 0x5C never separates. A leading drive
// letter, '\' or '/' means the root; a leading "file://" is dropped; other paths are relative
// to the current folder. Each component that does not exist as written takes the existing
// name that equals it without regard to ASCII case (the first in byte order when several do);
// missing components stay as written, so a new file takes the name it was given.
// False, with the last error set, for an empty path or one that does not convert.
bool ToLinuxPath(const char* winPath, std::string& linuxPath);

// The Linux form of a Windows-form path as it is written, nothing looked up: a relative path
// stays relative (to the current folder), '.' components are left out. False for a path with a
// '..' component (which ToLinuxPath takes lexically, not as the file system does), an empty
// one, or one that does not convert.
bool AsWrittenPath(const char* winPath, std::string& path);

// The Windows form of a Linux path: "C:" for the root, backslashes, GBK (characters with no
// GBK form become '?'). A relative path is taken from the current folder.
std::string ToWindowsPath(const std::string& linuxPath);

// Where a person finds the file of a Windows-form path on this machine: its Linux path in the
// program's code page (GBK); the path as given when it does not convert.
std::string ShownPath(const char* winPath);

// The lexical full path of a Windows-form path, in Windows form: '.' and '..' resolved,
// nothing looked up on disk. False for an empty path or one that does not convert.
bool FullWindowsPath(const char* winPath, std::string& fullPath);

// The current folder as a Linux path; empty when it cannot be read.
std::string CurrentFolder();

// The program's folder (that of /proc/self/exe) as a Linux path, and the module file name
// the client sees: "<program folder>\TAVK.exe" in Windows form.
std::string ProgramFolder();
std::string ModuleFileName();
// Tests point the program's folder elsewhere; null or empty restores the real one.
void SetModuleFolderForTest(const char* linuxFolder);

// Copies text with its terminator into a caller's buffer of size bytes. When it does not fit
// nothing is cut: false, and the buffer (when it has room) holds an empty string.
bool CopyToBuffer(const std::string& text, char* buffer, size_t size);

} // namespace host
