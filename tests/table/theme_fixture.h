// The theme manager's tests: a folder of their own that holds the default theme the build
// writes beside the program (links to its pictures, copies of its two INI files, so a test can
// take a picture away or change a key), made the current folder; the log read back.
#pragma once

#include "host/display/desktop.h"
#include "host/display/headless.h"
#include "host/sys/profile.h"
#include "platform/LogFile.h"
#include "table/ThemeManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace theme_test {

// Builds a throwaway folder laid out like the program's own, so that relative paths such as
// .\default.thm reach files a test may alter. SetUp locates the real folder through
// /proc/self/exe, fills the new one from it, makes it current and points theLog into it. The
// helpers for keys, pictures and the log rely on that state, so they work only between SetUp and
// TearDown. The current folder and the log's file name belong to the whole process, which is why
// TearDown puts both back before it deletes the folder.
inline std::string BinFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/'));
}

inline std::string OutputFolder()
{
    const std::string out = BinFolder() + "/../test-output";
    mkdir(out.c_str(), 0755);
    return out;
}

class ThemeFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::display::EnsureDisplay();
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            m_strOld = cwd;
        char tmpl[] = "/tmp/tavk_theme_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_strDir = tmpl;
        const std::string bin = BinFolder();
        for (const char* folder : { "default", "tile" }) {
            const std::string to = m_strDir + "/" + folder;
            mkdir(to.c_str(), 0755);
            DIR* d = opendir((bin + "/" + folder).c_str());
            ASSERT_NE(d, nullptr) << "the build writes the theme beside the program";
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.')
                    continue;
                // Deleting a link leaves the build's picture alone. The INI files below have to be
                // real copies, because a write through a link would land in the build's own file.
                ASSERT_EQ(0, symlink((bin + "/" + folder + "/" + e->d_name).c_str(), (to + "/" + e->d_name).c_str()));
            }
            closedir(d);
        }
        for (const char* file : { "TAVK.ini", "default.thm" }) {
            std::ifstream in(bin + "/" + file, std::ios::binary);
            std::ofstream out(m_strDir + "/" + file, std::ios::binary);
            out << in.rdbuf();
        }
        ASSERT_EQ(0, chdir(m_strDir.c_str()));
        m_strLog = m_strDir + "/log.txt";
        m_strOldLog = theLog.GetFileName();
        theLog.SetFileName(m_strLog.c_str());
    }
    void TearDown() override
    {
        theLog.SetFileName(m_strOldLog.c_str());
        if (!m_strOld.empty() && chdir(m_strOld.c_str()) != 0)
            std::perror("chdir");
        // FTW_DEPTH visits a folder's contents before the folder, which remove can delete only
        // once it is empty. FTW_PHYS keeps the walk from following the links into the build's
        // pictures.
        if (!m_strDir.empty())
            nftw(m_strDir.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    static int Remove(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

    // The log's entries, each line without its time and id header.
    std::string Log() const
    {
        std::ifstream in(m_strLog);
        std::string line, all;
        while (std::getline(in, line)) {
            // Cuts after the first ']', so the blank that follows it stays in the entry; a line
            // without one is kept whole.
            const size_t at = line.find(']');
            all += (at == std::string::npos ? line : line.substr(at + 1)) + "\n";
        }
        return all;
    }
    void ClearLog() { std::remove(m_strLog.c_str()); }
    void DeleteKey(const char* section, const char* key)
    {
        // A null value makes WritePrivateProfileString delete the key.
        ASSERT_TRUE(WritePrivateProfileString(section, key, nullptr, ".\\default.thm"));
    }
    void SetKey(const char* section, const char* key, const char* value)
    {
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, ".\\default.thm"));
    }
    void RemovePicture(const std::string& path) { ASSERT_EQ(0, std::remove((m_strDir + "/" + path).c_str())); }

    std::string m_strDir, m_strOld, m_strLog, m_strOldLog;
};

inline SIZE SizeOf(HBITMAP hbm)
{
    BITMAP bm {};
    if (!hbm || !GetObject(hbm, sizeof bm, &bm))
        return { 0, 0 };
    return { bm.bmWidth, bm.bmHeight };
}

} // namespace theme_test
