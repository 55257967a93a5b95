// Random records for the table window's game-message dispatcher (layout in GameMsgFuzz.h). Every
// input must be handled without a fault; boxes are answered after the next records and links only
// recorded.
#include "fuzz/GameMsgFuzz.h"

#include "platform/LogFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// libFuzzer reads its arguments after this: the paths among them (inputs, corpus folders and
// the artifact flags) made absolute, since the target works in a folder of its own.
void AbsoluteArguments(int* argc, char*** argv)
{
    char cwd[4096];
    if (!argc || !argv || !getcwd(cwd, sizeof cwd))
        return;
    static std::vector<std::string> s_args;
    static std::vector<char*> s_argv;
    s_args.assign(*argv, *argv + *argc);
    for (size_t i = 1; i < s_args.size(); ++i) {
        std::string& a = s_args[i];
        size_t at = 0;
        if (a[0] == '-') {
            at = std::string::npos;
            for (const char* flag : { "-artifact_prefix=", "-exact_artifact_path=", "-dict=" })
                if (a.compare(0, std::strlen(flag), flag) == 0)
                    at = std::strlen(flag);
        }
        if (at != std::string::npos && at < a.size() && a[at] != '/')
            a.insert(at, std::string(cwd) + "/");
    }
    s_argv.clear();
    for (std::string& a : s_args)
        s_argv.push_back(a.data());
    s_argv.push_back(nullptr);
    *argv = s_argv.data();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    AbsoluteArguments(argc, argv);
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
