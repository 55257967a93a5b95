// The built program folder and platform folder as a user has them, laid out afresh in a
// temporary folder for one test: every entry a link to the build's, the program itself a hard
// link (or a copy), so that it counts this folder as its own, and a registry of its own. A test
// breaks a file by putting one of its own in the link's place; the program's log is written here,
// never into the build's program folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_ts {

class ProgramFolder {
public:
    // bin: the build's program folder; its platform folder lies beside it.
    explicit ProgramFolder(const std::string& bin)
    {
        char tmpl[] = "/tmp/tavk_program_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        m_strDir = tmpl;
        const std::string build = bin.substr(0, bin.rfind('/'));
        m_bOk = Mirror(bin, Bin()) && Mirror(build + "/platform", Platform())
            && Mirror(build + "/platform/odctrls", Platform() + "/odctrls") && unlink((Bin() + "/tavk").c_str()) == 0
            && (link((bin + "/tavk").c_str(), (Bin() + "/tavk").c_str()) == 0
                || std::system(("cp '" + bin + "/tavk' '" + Bin() + "/tavk'").c_str()) == 0)
            && mkdir(Config().c_str(), 0700) == 0;
    }
    ~ProgramFolder()
    {
        if (!m_strDir.empty() && std::system(("rm -rf '" + m_strDir + "'").c_str()) != 0)
            std::perror("rm");
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    bool Ok() const { return m_bOk; }
    std::string Bin() const { return m_strDir + "/bin"; }
    std::string Platform() const { return m_strDir + "/platform"; }
    // The registry and profile folder (ZEKORA_CONFIG_DIR).
    std::string Config() const { return m_strDir + "/config"; }
    // A file of the folder (a path below it) with this content in the link's place, or gone.
    bool Put(const std::string& path, const std::string& content) const
    {
        const std::string file = m_strDir + "/" + path;
        unlink(file.c_str());
        std::ofstream out(file, std::ios::binary);
        out << content;
        return out.good();
    }
    bool Remove(const std::string& path) const { return unlink((m_strDir + "/" + path).c_str()) == 0; }

private:
    // A folder of links to the entries of from; its sub-folders are linked whole, and the
    // player's log is left out.
    static bool Mirror(const std::string& from, const std::string& to)
    {
        struct stat st;
        if (lstat(to.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && unlink(to.c_str()) != 0)
            return false;
        if (mkdir(to.c_str(), 0755) != 0)
            return false;
        DIR* d = opendir(from.c_str());
        if (!d)
            return false;
        bool ok = true;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." || name == "Mahjong.log")
                continue;
            ok = ok && symlink((from + "/" + name).c_str(), (to + "/" + name).c_str()) == 0;
        }
        closedir(d);
        return ok;
    }

    std::string m_strDir;
    bool m_bOk = false;
};

} // namespace testing_ts
