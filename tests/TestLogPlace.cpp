// The log of every test program goes into the build's test-logs folder, one file per test, so
// that no test writes into the player's log beside the program nor into the folder it runs in.
// Tests that read the log point it into their own temporary folder and put this name back.
#include "platform/LogFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// <build>/test-logs: the test programs live in <build>/bin.
std::string LogFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    const std::string bin = self.substr(0, self.rfind('/'));
    const std::string folder = bin.substr(0, bin.rfind('/')) + "/test-logs";
    mkdir(folder.c_str(), 0755);
    return folder;
}

std::string Program()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    const std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(self.rfind('/') + 1);
}

// A file name of the test's full name, its parameter's slashes made dots.
std::string FileOf(std::string name)
{
    for (char& c : name)
        if (c == '/')
            c = '.';
    return LogFolder() + "/" + name + ".log";
}

class LogPlace : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        const std::string file = FileOf(std::string(info.test_suite_name()) + "." + info.name());
        std::remove(file.c_str());
        theLog.SetFileName(file.c_str());
    }
};

const bool s_bPlaced = [] {
    // What the program logs outside a test (its start, the test list) has a file of its own.
    theLog.SetFileName(FileOf(Program()).c_str());
    ::testing::UnitTest::GetInstance()->listeners().Append(new LogPlace);
    return true;
}();

} // namespace
