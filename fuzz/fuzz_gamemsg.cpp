// Random records for the table window's game-message dispatcher (layout in GameMsgFuzz.h). Every
// input must be handled without a fault; boxes are answered at once and links only recorded.
#include "fuzz/GameMsgFuzz.h"

#include "platform/LogFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every dropped record writes a line: keep them out of the working folder.
    theLog.SetFileName("/dev/null");
    // The game object reads the fan-order file of the current folder: a folder of our own.
    char tmpl[] = "/tmp/tavk_fuzz_gamemsg_XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0)
        return 0;
    if (FILE* in = std::fopen(TAVK_FANS_DAT, "rb")) {
        if (FILE* out = std::fopen("fans.dat", "wb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
                std::fwrite(buf, 1, n, out);
            std::fclose(out);
        }
        std::fclose(in);
    }
    gamemsg_fuzz::Table();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gamemsg_fuzz::Run(data, size);
    return 0;
}
