// A fresh folder made current for a test, with the log pointed into it; the rules and the
// table tests run their game objects in one, beside a fan-order file of their own.
#pragma once

#include "platform/LogFile.h"

#include <cstdio>
#include <dirent.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The working folder and theLog belong to the whole process, so objects that overlap must go in
// reverse order of their making, or the wrong folder and log name are put back.
class TempWorkDir {
public:
    TempWorkDir()
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)))
            m_old = cwd;
        char tmpl[] = "/tmp/tavk_obj_XXXXXX";
        // mkdtemp writes the chosen name into tmpl, so it must be a writable array. The path is
        // kept only when the folder was also entered; Ok() depends on that.
        if (mkdtemp(tmpl) && chdir(tmpl) == 0)
            m_path = tmpl;
        m_oldLog = theLog.GetFileName();
        theLog.SetFileName((m_path + "/Mahjong.log").c_str());
    }
    ~TempWorkDir()
    {
        // The log and the working folder move away before the folder is deleted.
        theLog.SetFileName(m_oldLog.c_str());
        if (!m_old.empty() && chdir(m_old.c_str()) != 0)
            std::perror("chdir");
        // FTW_DEPTH visits the contents before their folder, which remove() needs empty; FTW_PHYS
        // keeps the walk from following links out of it.
        if (!m_path.empty())
            nftw(m_path.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    bool Ok() const { return !m_path.empty(); }
    static void WriteFile(const std::string& name, const std::string& bytes)
    {
        FILE* f = fopen(name.c_str(), "wb");
        if (!f)
            return;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // The marker tells a missing file from an empty one, which gives "".
    static std::string ReadFile(const std::string& name)
    {
        std::string text;
        FILE* f = fopen(name.c_str(), "rb");
        if (!f)
            return "<missing>";
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            text.append(buf, n);
        fclose(f);
        return text;
    }
    static bool Exists(const std::string& name)
    {
        struct stat st;
        return ::stat(name.c_str(), &st) == 0;
    }
    // The absolute path still works after a test changes folder.
    std::string Log() const { return ReadFile(m_path + "/Mahjong.log"); }
    // The temporary files left in the folder.
    static std::vector<std::string> TempFiles()
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(".")) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
                    names.push_back(name);
            }
            closedir(d);
        }
        return names;
    }

private:
    // Static to fit nftw's callback; a nonzero result ends the walk.
    static int Remove(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
    std::string m_old;
    std::string m_oldLog;
    std::string m_path;
};
