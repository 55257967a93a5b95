// A fresh temporary folder that a test works in: made with mkdtemp, made the current folder,
// and removed (with the previous current folder restored) at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_host {

// The current folder belongs to the whole process, so while an object lives relative paths
// everywhere resolve inside it. Nested objects must end in reverse order.
class TempFolder {
public:
    TempFolder()
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            m_strOld = cwd;
        // mkdtemp writes the chosen name over the X's, hence an array and not a pointer to a
        // literal.
        char tmpl[] = "/tmp/tavk_host_XXXXXX";
        if (mkdtemp(tmpl))
            m_strPath = tmpl;
        if (!m_strPath.empty() && chdir(m_strPath.c_str()) != 0)
            m_strPath.clear();
    }
    ~TempFolder()
    {
        // The process steps out of the folder before it is deleted.
        if (!m_strOld.empty() && chdir(m_strOld.c_str()) != 0)
            std::perror("chdir");
        if (!m_strPath.empty())
            nftw(m_strPath.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    // A copy would remove the same folder a second time.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when the folder could not be made or entered; check it before using Path().
    bool Ok() const { return !m_strPath.empty(); }
    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& name) const { return m_strPath + "/" + name; }

    // Helpers working on Linux paths, bypassing the host.
    static bool WriteText(const std::string& path, const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose stands first so that the file is closed after a short write too, and a failed
        // flush counts as failure.
        return std::fclose(f) == 0 && ok;
    }
    // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty one.
    static std::string ReadText(const std::string& path)
    {
        std::string text;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return "<missing>";
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        return text;
    }
    static bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }
    static bool Exists(const std::string& path)
    {
        struct stat st;
        // lstat looks at a link itself, so a dangling link exists.
        return lstat(path.c_str(), &st) == 0;
    }

private:
    // Called by nftw with the contents before their folder, as FTW_DEPTH asks, because a folder
    // must be empty to go. A non-zero result ends the walk.
    static int Remove(const char* path, const struct stat*, int, struct FTW*)
    {
        chmod(path, 0777);
        return ::remove(path);
    }

    std::string m_strOld;
    std::string m_strPath;
};

} // namespace testing_host
