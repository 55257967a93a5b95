/*
 * Translates paths by splitting them into components, which are then joined again under "/" or the
 * current folder. Parse does the splitting for ToLinuxPath, AsWrittenPath and FullWindowsPath, and
 * sets the last error when it fails. Only ToLinuxPath looks names up on disk; the other two work
 * on the text alone. The module folder override and the record of notices are shared between
 * threads and guarded by one lock.
 */
#include "host/sys/path.h"

#include "host/base/hostlog.h"

#include "host/base/codepage.h"
#include "host/base/error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

std::mutex s_lock; // guards the module folder override and the set of notices given
std::string s_moduleFolder;
std::set<std::string> s_noticesGiven;

bool IsSep(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Folds only A to Z. Bytes from 0x80 up must be equal, so the multi-byte characters of a UTF-8
// name are compared exactly.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string Join(const std::string& folder, const std::string& name)
{
    // An empty folder adds no slash, which keeps a relative path relative in AsWrittenPath.
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

void PopComponent(std::string& path)
{
    size_t slash = path.find_last_of('/');
    // The root is its own parent: "/a/b" becomes "/a", "/a" becomes "/", and "/" stays as it is.
    if (slash == std::string::npos || slash == 0)
        path.assign(1, '/');
    else
        path.erase(slash);
}

// Splits a UTF-8 path into its root (empty when relative) and components.
struct Parsed {
    bool absolute = false;
    std::vector<std::string> parts;
};

// Expects a fresh Parsed: absolute is only ever set to true here and parts are appended to what is
// there.
bool Parse(const char* winPath, Parsed& out)
{
    if (!winPath || !*winPath) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::string utf8;
    if (!GbkToUtf8(winPath, utf8, false)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string_view s = utf8;
    if (s.size() >= 7 && EqualNoCase(std::string(s.substr(0, 7)), "file://")) {
        s.remove_prefix(7);
        // "file:///C:/x": the slash before a drive letter belongs to the address
        if (s.size() >= 3 && IsSep(s[0]) && IsLetter(s[1]) && s[2] == ':')
            s.remove_prefix(1);
    }
    // The letter itself is dropped, so C: and D: both mean the root, and "C:x" without a separator
    // is taken as "/x".
    if (s.size() >= 2 && IsLetter(s[0]) && s[1] == ':') {
        out.absolute = true;
        s.remove_prefix(2);
    } else if (!s.empty() && IsSep(s[0])) {
        out.absolute = true;
    }
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSep(s[i]))
            ++i;
        size_t start = i;
        while (i < s.size() && !IsSep(s[i]))
            ++i;
        // Runs of separators and a trailing one give no empty component: "a\\b/" yields "a" and
        // "b".
        if (i > start)
            out.parts.emplace_back(s.substr(start, i - start));
    }
    if (!out.absolute && out.parts.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

void Notice(const std::string& folder, const std::string& written, const std::string& taken)
{
    // Tested before the name is recorded, so a notice that nobody could receive does not use up
    // its one chance.
    if (!GetLogHook())
        return;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        if (!s_noticesGiven.insert(Join(folder, written)).second)
            return; // once per name, or theme loading would repeat it hundreds of times
    }
    // the log's text is GBK; the names are converted on their own
    std::string folderGbk, writtenGbk, takenGbk;
    Utf8ToGbk(folder, folderGbk, true);
    Utf8ToGbk(written, writtenGbk, true);
    Utf8ToGbk(taken, takenGbk, true);
    std::string gbk
        = "【host::ToLinuxPath】several names in " + folderGbk + " match " + writtenGbk + "; " + takenGbk + " is used";
    // The text goes through "%s" because a file name may contain a percent sign.
    HostLog("%s", gbk.c_str());
}

// The existing entry of folder that equals name without regard to ASCII case; empty when none.
std::string MatchNoCase(const std::string& folder, const std::string& name)
{
    // A folder that cannot be opened counts as one without a match, so the caller keeps the name
    // as written.
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return std::string();
    std::vector<std::string> matches;
    while (dirent* e = readdir(dir)) {
        std::string entry = e->d_name;
        if (entry != "." && entry != ".." && EqualNoCase(entry, name))
            matches.push_back(std::move(entry));
    }
    closedir(dir);
    if (matches.empty())
        return std::string();
    // readdir promises no order; sorting makes the choice the same on each run. Upper case sorts
    // first, so "README" wins over "readme".
    std::sort(matches.begin(), matches.end());
    if (matches.size() > 1)
        Notice(folder, name, matches.front());
    return matches.front();
}

} // namespace

std::string CurrentFolder()
{
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size()))
            return std::string(buf.data());
        // The buffer doubles from 4096 bytes while the path is too long for it, with a last try at
        // 2 MiB. Other errors give up at once.
        if (errno != ERANGE || buf.size() > (1u << 20))
            return std::string();
        buf.resize(buf.size() * 2);
    }
}

bool ToLinuxPath(const char* winPath, std::string& linuxPath)
{
    Parsed parsed;
    if (!Parse(winPath, parsed))
        return false;
    std::string cur = parsed.absolute ? std::string("/") : CurrentFolder();
    if (cur.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // A path that is there as written is itself: one look-up instead of one a component.
    bool plain = true;
    std::string whole = cur;
    for (const std::string& part : parsed.parts) {
        // A path with dots takes the slow way, because the file system would follow symbolic links
        // before applying "..", while the loop below removes the previous component by text.
        plain = plain && part != "." && part != "..";
        whole = Join(whole, part);
    }
    struct stat st;
    // lstat does not follow a final link, so a link whose target is gone still counts as an
    // existing name.
    if (plain && lstat(whole.c_str(), &st) == 0) {
        linuxPath = std::move(whole);
        return true;
    }
    bool missing = false; // once a component is missing, nothing under it exists
    for (const std::string& part : parsed.parts) {
        if (part == ".")
            continue;
        if (part == "..") {
            PopComponent(cur);
            continue;
        }
        std::string candidate = Join(cur, part);
        if (missing || lstat(candidate.c_str(), &st) == 0) {
            cur = std::move(candidate);
            continue;
        }
        // With /data/Theme on disk, "C:\DATA\theme" fails the look-up as written; then DATA
        // matches data, and theme is searched for in /data and becomes Theme.
        std::string match = MatchNoCase(cur, part);
        if (match.empty()) {
            missing = true;
            cur = std::move(candidate);
        } else {
            cur = Join(cur, match);
        }
    }
    linuxPath = std::move(cur);
    return true;
}

bool AsWrittenPath(const char* winPath, std::string& path)
{
    Parsed parsed;
    if (!Parse(winPath, parsed))
        return false;
    std::string out = parsed.absolute ? std::string("/") : std::string();
    for (const std::string& part : parsed.parts) {
        // Unlike the failures in Parse, this one leaves the last error as it was.
        if (part == "..")
            return false;
        if (part != ".")
            out = Join(out, part);
    }
    // A path made only of "." components means the current folder and must not come out empty.
    path = out.empty() ? std::string(".") : std::move(out);
    return true;
}

std::string ToWindowsPath(const std::string& linuxPath)
{
    std::string abs = linuxPath;
    if (abs.empty() || abs[0] != '/')
        abs = Join(CurrentFolder(), abs);
    // Separators are replaced while the text is still UTF-8, where a '/' byte cannot be part of
    // another character. The size test keeps the backslash of "C:\" itself.
    std::string utf8 = "C:";
    for (char c : abs)
        utf8 += c == '/' ? '\\' : c;
    if (utf8.size() > 3 && utf8.back() == '\\')
        utf8.pop_back();
    std::string gbk;
    Utf8ToGbk(utf8, gbk, true);
    return gbk;
}

std::string ShownPath(const char* winPath)
{
    std::string unixPath, gbk;
    if (!winPath || !ToLinuxPath(winPath, unixPath) || !Utf8ToGbk(unixPath, gbk))
        return winPath ? winPath : "";
    return gbk;
}

bool FullWindowsPath(const char* winPath, std::string& fullPath)
{
    Parsed parsed;
    if (!Parse(winPath, parsed))
        return false;
    std::string cur = parsed.absolute ? std::string("/") : CurrentFolder();
    if (cur.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    for (const std::string& part : parsed.parts) {
        if (part == ".")
            continue;
        if (part == "..")
            PopComponent(cur);
        else
            cur = Join(cur, part);
    }
    // The result goes back through the Linux form, so its drive is C: whatever was given:
    // "D:\a\.\b\..\c" gives "C:\a\c".
    fullPath = ToWindowsPath(cur);
    return true;
}

std::string ProgramFolder()
{
    {
        std::lock_guard<std::mutex> guard(s_lock);
        if (!s_moduleFolder.empty())
            return s_moduleFolder;
    }
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return CurrentFolder();
    // readlink writes no terminator, so the length has to come from its result.
    std::string exe(buf.data(), static_cast<size_t>(n));
    size_t slash = exe.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : exe.substr(0, slash);
}

std::string ModuleFileName()
{
    std::string folder = ToWindowsPath(ProgramFolder());
    // Only the root folder comes back with its backslash, as "C:\"; others need one added.
    if (folder.back() != '\\')
        folder += '\\';
    return folder + "TAVK.exe";
}

void SetModuleFolderForTest(const char* linuxFolder)
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_moduleFolder = linuxFolder ? linuxFolder : "";
    // Trailing slashes go, but a lone "/" stays, since an empty string would mean that no override
    // is set.
    while (s_moduleFolder.size() > 1 && s_moduleFolder.back() == '/')
        s_moduleFolder.pop_back();
}

bool CopyToBuffer(const std::string& text, char* buffer, size_t size)
{
    // The terminator counts: "abc" needs a size of 4.
    if (!buffer || text.size() + 1 > size) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = '\0';
    return true;
}


} // namespace host
