// The process's command line as the client reads it: __argc and __argv, in code page 936.
// __argv[0] is the module file name, "<program folder>\TAVK.exe", whatever the binary is called.
#pragma once

#include "host/base/types.h"

extern int __argc;
extern char** __argv;

namespace host {

// Takes main's arguments (UTF-8; characters with no GBK form become '?') and registers the
// program's own file names for its version block (__argv[0] with and without ".exe").
void SetCommandLine(int argc, char** argv);

} // namespace host
