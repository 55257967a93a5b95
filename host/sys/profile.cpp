/*
 * Reads and writes INI-style settings files through the Windows private-profile calls. A read goes
 * through Load, which hands out a shared, unchanging parsed Document from a cache and parses the
 * file again when its stat data differ, so the write calls leave the cache to that check. A write
 * ignores the parsed form: under s_writeLock it loads the raw lines, edits them and writes the
 * whole file back, which keeps comments and blank lines outside the edited range. Both sides share
 * Classify and Fold, so they agree on what a header or a key is.
 */
#include "host/sys/profile.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/sys/file.h"
#include "host/sys/path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace host {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text. Blanks are 0x20 and 0x09, below the GBK trail range
// that starts at 0x40, so trimming byte by byte cannot cut a character in half.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// ASCII letters folded to lower case; the trail byte of a GBK character is left alone.
std::string Fold(std::string_view s)
{
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // A trail byte may have the value of an ASCII capital; folding it would turn one character
        // into another and let two different names compare equal. A lead byte at the very end has
        // no trail and is kept as it is.
        if (IsGbkLead(c) && i + 1 < out.size())
            ++i;
        else if (c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Takes off one matching pair only: "a" in quotes gives a, while a lone quote or a quote on one
// side stays part of the value. The size check keeps a single quote character from counting as
// both ends.
std::string_view StripQuotes(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

enum class Kind { Blank, Comment, Section, Entry, Other };

struct Classified {
    Kind kind = Kind::Blank;
    std::string_view name; // section or key name, trimmed; the whole trimmed line for Other
    std::string_view value; // trimmed, quotes kept
};

// Sorts one raw line by its first non-blank character, then by the presence of '='. The views in
// the result point into the line, so they last only as long as its text. A ';' starts a comment
// only at the front: "a=1 ;x" has the value "1 ;x".
Classified Classify(std::string_view line)
{
    Classified c;
    std::string_view t = Trim(line);
    if (t.empty())
        return c;
    if (t.front() == ';') {
        c.kind = Kind::Comment;
        return c;
    }
    if (t.front() == '[') {
        size_t i = 1;
        // Steps over GBK pairs whole, because ']' (0x5D) can be a trail byte. Without a closing
        // bracket the rest of the line is the name: "[ab" ends with i = 3 and gives "ab", as does
        // "[ab]x", whose tail is ignored.
        while (i < t.size() && t[i] != ']')
            i += (IsGbkLead(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) ? 2 : 1;
        c.kind = Kind::Section;
        c.name = Trim(t.substr(1, std::min(i, t.size()) - 1));
        return c;
    }
    size_t eq = t.find('='); // '=' is below every trail byte
    if (eq == std::string_view::npos) {
        c.kind = Kind::Other;
        c.name = t;
        return c;
    }
    c.kind = Kind::Entry;
    c.name = Trim(t.substr(0, eq));
    c.value = Trim(t.substr(eq + 1));
    return c;
}

// Cuts at LF and drops one CR before it, so both line endings read alike. A final line break adds
// no empty line: "a\r\nb\n" gives "a" and "b", and rewriting a file does not make it grow. The
// views point into text, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct Section {
    std::string name;
    std::vector<std::string> keys; // first spelling of each key, in file order
    std::unordered_map<std::string, std::string> values; // folded key -> value without quotes
    std::vector<std::string> lines; // "key=value" and other lines, for the section listing
};

struct Document {
    std::vector<Section> sections;
    std::unordered_map<std::string, size_t> index; // folded name -> first section of that name
};

// Builds the lookup form in one pass, copying names and values out of text so the result does not
// depend on it. Lines ahead of the first header belong to no section and are dropped.
std::shared_ptr<const Document> Parse(std::string_view text)
{
    auto doc = std::make_shared<Document>();
    Section* cur = nullptr;
    for (std::string_view line : SplitLines(text)) {
        Classified c = Classify(line);
        switch (c.kind) {
        case Kind::Blank:
        case Kind::Comment:
            break;
        case Kind::Section: {
            // The size taken before the push is the index the new section will get. The map keeps
            // the first entry, so a repeated name leaves added false.
            auto [it, added] = doc->index.emplace(Fold(c.name), doc->sections.size());
            if (added) {
                doc->sections.push_back(Section { std::string(c.name), {}, {}, {} });
                // Set anew after each push, as growing the vector moves the sections and would
                // leave an older pointer dangling.
                cur = &doc->sections.back();
            } else {
                cur = nullptr; // a later section of the same name is not read
            }
            break;
        }
        case Kind::Entry:
            if (cur) {
                // The first of several equal keys wins, since emplace does not overwrite. The
                // listing below still receives the repeats, with their quotes.
                if (cur->values.emplace(Fold(c.name), std::string(StripQuotes(c.value))).second)
                    cur->keys.emplace_back(c.name);
                cur->lines.push_back(std::string(c.name) + "=" + std::string(c.value));
            }
            break;
        case Kind::Other:
            if (cur)
                cur->lines.emplace_back(c.name);
            break;
        }
    }
    return doc;
}

// The identity of the file as it was when parsed, kept beside the result. The document is shared
// and const, so a reader can go on using it after the entry is replaced or erased.
struct CacheEntry {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
    std::shared_ptr<const Document> doc;
};

// A file name as the client gives it, when the path it stands for is the name as written: the
// parsed copy is found again with one stat instead of a walk down the path. A relative name
// stands for that path only in the folder where it was taken.
struct NamedFile {
    std::string strFolder; // the current folder then; empty for an absolute name
    std::string strWritten; // the name as written (relative when the name is)
    std::string strPath; // the Linux path, the key of s_cache
};
// Together with std::equal_to<> this lets s_names be searched by string_view, without building a
// std::string for each lookup.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
};
constexpr size_t kMaxNames = 4096; // past these the names start over

std::mutex s_cacheLock; // guards s_cache and s_names
std::unordered_map<std::string, CacheEntry> s_cache;
std::unordered_map<std::string, std::shared_ptr<const NamedFile>, NameHash, std::equal_to<>> s_names;
std::mutex s_writeLock; // one read-change-write at a time

// Device and inode reveal a file replaced by another even if size and time agree; size and the
// nanosecond time reveal a change in place.
bool SameFile(const CacheEntry& e, const struct stat& st)
{
    return e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size && e.mtime.tv_sec == st.st_mtim.tv_sec
        && e.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Appends until end of file. A read interrupted by a signal is tried again; on any other error out
// may hold part of the file, so callers drop it.
bool ReadAll(int fd, std::string& out)
{
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

// The parsed copy of a name seen before, while it still stands for the same unchanged file;
// null otherwise.
std::shared_ptr<const Document> FindByName(LPCSTR lpFileName)
{
    // Holding a share of the entry lets the lock go before the system calls below, even if another
    // thread clears s_names meanwhile.
    std::shared_ptr<const NamedFile> named;
    {
        std::lock_guard<std::mutex> guard(s_cacheLock);
        auto it = s_names.find(std::string_view(lpFileName));
        if (it == s_names.end())
            return nullptr;
        named = it->second;
    }
    // A relative name is good only while the current folder is the one recorded; after a change of
    // folder the same text may mean another file, so the full lookup in Load takes over.
    if (!named->strFolder.empty()) {
        char szFolder[4096];
        if (!::getcwd(szFolder, sizeof szFolder) || named->strFolder != szFolder)
            return nullptr;
    }
    // The name as written is there, so the walk down the path would end at strPath.
    struct stat st;
    if (::stat(named->strWritten.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return nullptr;
    // The name entry can outlive its cache entry. A missing or outdated copy gives null here, and
    // Load then parses and stores it afresh.
    std::lock_guard<std::mutex> guard(s_cacheLock);
    auto it = s_cache.find(named->strPath);
    return it != s_cache.end() && SameFile(it->second, st) ? it->second.doc : nullptr;
}

// Remembers the name when the Linux path it gave is the name as written.
void RememberName(LPCSTR lpFileName, const std::string& path)
{
    auto named = std::make_shared<NamedFile>();
    if (!AsWrittenPath(lpFileName, named->strWritten))
        return;
    if (named->strWritten[0] != '/') {
        named->strFolder = CurrentFolder();
        if (named->strFolder.empty())
            return;
        const bool bRoot = named->strFolder.back() == '/';
        // The folder joined with the written name must equal the resolved path exactly. For folder
        // "/srv" and name "a.ini" that is "/srv/a.ini"; in the root no second slash is added. If
        // they differ, the name is not remembered and each Load of it resolves the path in full.
        if (path != named->strFolder + (bRoot ? "" : "/") + named->strWritten)
            return;
    } else if (path != named->strWritten) {
        return;
    }
    named->strPath = path;
    std::lock_guard<std::mutex> guard(s_cacheLock);
    if (s_names.size() >= kMaxNames)
        s_names.clear();
    s_names[lpFileName] = std::move(named);
}

// The parsed file, or null when it does not exist or cannot be read.
std::shared_ptr<const Document> Load(LPCSTR lpFileName)
{
    if (!lpFileName)
        return nullptr;
    if (auto doc = FindByName(lpFileName))
        return doc;
    std::string path;
    if (!ToLinuxPath(lpFileName, path))
        return nullptr;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        DropProfileCache(path);
        return nullptr;
    }
    // The lock is held for short blocks only, because RememberName and DropProfileCache take it
    // themselves and std::mutex must not be locked twice by one thread.
    std::shared_ptr<const Document> cached;
    {
        std::lock_guard<std::mutex> guard(s_cacheLock);
        auto it = s_cache.find(path);
        if (it != s_cache.end() && SameFile(it->second, st))
            cached = it->second.doc;
    }
    if (cached) {
        RememberName(lpFileName, path);
        return cached;
    }
    int fd = OpenDataFile(path, O_RDONLY | O_CLOEXEC, 0, "GetPrivateProfileString");
    if (fd < 0)
        return nullptr;
    std::string text;
    // Asks the open descriptor again, since the path may have come to name another file after the
    // stat above. It is done before reading, so a write that lands during the read leaves the
    // entry with older data and the next Load sees a mismatch.
    bool ok = ::fstat(fd, &st) == 0 && ReadAll(fd, text);
    ::close(fd);
    if (!ok)
        return nullptr;
    auto doc = Parse(text);
    {
        std::lock_guard<std::mutex> guard(s_cacheLock);
        s_cache[path] = CacheEntry { st.st_dev, st.st_ino, st.st_size, st.st_mtim, doc };
    }
    RememberName(lpFileName, path);
    return doc;
}

// The pointer leads into doc, so the caller must hold its shared_ptr for as long as the section is
// used.
const Section* FindSection(const Document* doc, LPCSTR name)
{
    if (!doc)
        return nullptr;
    auto it = doc->index.find(Fold(name));
    return it == doc->index.end() ? nullptr : &doc->sections[it->second];
}

// Copies what fits and ends it with a zero; the count returned leaves the zero out. "hello" into 3
// bytes gives "he" and returns 2.
DWORD CopyValue(std::string_view text, LPSTR out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n)
        std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Writes zero-ended items followed by one more zero. "abcd" and "ef" make 8 bytes, so 9 are needed
// and 8 is returned; with size 6 the first 4 bytes and two zeros are written and 4 is returned,
// which is size - 2, the sign of a cut list.
DWORD CopyList(const std::vector<std::string>& items, LPSTR out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    std::string all;
    for (const std::string& item : items) {
        all += item;
        all += '\0';
    }
    if (all.size() + 1 <= size) {
        std::memcpy(out, all.data(), all.size());
        out[all.size()] = '\0';
        // With no items there is no item's own zero to pair with, so a second one is added for
        // callers that look for two.
        if (all.empty() && size >= 2)
            out[1] = '\0';
        return static_cast<DWORD>(all.size());
    }
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, all.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

// Read-change-write of the raw lines.
struct Lines {
    std::vector<std::string> v;
    std::string eol = "\r\n";
    bool existed = false;
};

bool ReadLines(const std::string& path, Lines& lines)
{
    int fd = OpenDataFile(path, O_RDONLY | O_CLOEXEC, 0, "WritePrivateProfileString");
    if (fd < 0) {
        // A file that does not exist counts as an empty one, so the first write creates it. Other
        // failures set the last error and stop the write.
        if (errno == ENOENT)
            return true;
        SetLastError(PathError(errno, path));
        return false;
    }
    std::string text;
    bool ok = ReadAll(fd, text);
    ::close(fd);
    if (!ok) {
        SetLastError(ERROR_READ_FAULT);
        return false;
    }
    lines.existed = true;
    // LF alone is kept only if the file has line breaks and none of them is CRLF. A mixed file is
    // written back with CRLF throughout, and a new one gets CRLF too.
    if (text.find('\n') != std::string::npos && text.find("\r\n") == std::string::npos)
        lines.eol.assign(1, '\n');
    for (std::string_view line : SplitLines(text))
        lines.v.emplace_back(line);
    return true;
}

bool WriteLines(const std::string& path, const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines.v) {
        text += line;
        text += lines.eol;
    }
    return WriteFileAtomicLinux(path, text.data(), text.size());
}

// First header line of the section, or npos.
size_t FindHeader(const Lines& lines, const std::string& folded, size_t from = 0)
{
    for (size_t i = from; i < lines.v.size(); ++i) {
        Classified c = Classify(lines.v[i]);
        if (c.kind == Kind::Section && Fold(c.name) == folded)
            return i;
    }
    return std::string::npos;
}

// The line after the section's last line (the next header or the end).
size_t SectionEnd(const Lines& lines, size_t header)
{
    size_t i = header + 1;
    while (i < lines.v.size() && Classify(lines.v[i]).kind != Kind::Section)
        ++i;
    return i;
}

// Just after the last key or other content line of the section, so that blank lines before the next header stay.
size_t ContentEnd(const Lines& lines, size_t header, size_t end)
{
    size_t last = header + 1;
    for (size_t i = header + 1; i < end; ++i) {
        Kind k = Classify(lines.v[i]).kind;
        if (k == Kind::Entry || k == Kind::Other)
            last = i + 1;
    }
    return last;
}

// Null counts as having no break, so optional arguments can be passed unchecked.
bool HasLineBreak(LPCSTR s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

bool BadNames(LPCSTR section, LPCSTR key)
{
    // a name that would change the file's structure is refused rather than written
    return HasLineBreak(section) || (section && std::strchr(section, ']')) || HasLineBreak(key)
        || (key && std::strchr(key, '='));
}

// Removes every section of that name, not just the first: readers use the first one, so a leftover
// duplicate would come to light. After an erase the following header sits at h itself, which is
// why the search resumes there and not one further.
void DeleteSections(Lines& lines, const std::string& folded)
{
    for (size_t h = FindHeader(lines, folded); h != std::string::npos; h = FindHeader(lines, folded, h)) {
        size_t end = SectionEnd(lines, h);
        lines.v.erase(lines.v.begin() + static_cast<ptrdiff_t>(h), lines.v.begin() + static_cast<ptrdiff_t>(end));
    }
}

} // namespace

// Takes s_cacheLock, so it must not be called with that lock held. Documents already handed out
// stay valid.
void DropProfileCache(const std::string& linuxPath)
{
    std::lock_guard<std::mutex> guard(s_cacheLock);
    s_cache.erase(linuxPath);
}

} // namespace host

using namespace host;

// A null section lists the section names, and a null key lists the section's keys; otherwise one
// value is copied, without its outer quotes. The local doc keeps everything borrowed from it alive
// until the copy is made.
DWORD GetPrivateProfileString(
    LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    auto doc = Load(lpFileName);
    if (!lpAppName) {
        std::vector<std::string> names;
        if (doc)
            for (const Section& s : doc->sections)
                names.push_back(s.name);
        return CopyList(names, lpReturnedString, nSize);
    }
    const Section* section = FindSection(doc.get(), lpAppName);
    if (!lpKeyName)
        return CopyList(section ? section->keys : std::vector<std::string>(), lpReturnedString, nSize);
    if (section) {
        auto it = section->values.find(Fold(lpKeyName));
        if (it != section->values.end())
            return CopyValue(it->second, lpReturnedString, nSize);
    }
    // The last error tells a missing key in a file that was read from a file that could not be
    // loaded. It is set only when the default is returned.
    SetLastError(doc ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyValue(lpDefault ? std::string_view(lpDefault) : std::string_view(), lpReturnedString, nSize);
}

// The default stands for a missing or empty value only. Text that does not start with a number
// gives 0, and digits count up to the first other character: "12abc" gives 12.
UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    if (!lpAppName || !lpKeyName)
        return static_cast<UINT>(nDefault);
    auto doc = Load(lpFileName);
    const Section* section = FindSection(doc.get(), lpAppName);
    if (!section)
        return static_cast<UINT>(nDefault);
    auto it = section->values.find(Fold(lpKeyName));
    if (it == section->values.end() || it->second.empty())
        return static_cast<UINT>(nDefault);
    const std::string& s = it->second;
    size_t i = 0;
    bool negative = false;
    // The sign comes before the 0x test, so "-0x10" collects 16 and returns 0 - 16, that is
    // 0xFFFFFFF0.
    if (s[i] == '-' || s[i] == '+')
        negative = s[i++] == '-';
    uint32_t v = 0; // accumulated modulo 2^32, as the 32-bit original does
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        for (i += 2; i < s.size(); ++i) {
            char c = s[i];
            int d = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f')   ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')   ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                break;
            v = v * 16 + static_cast<uint32_t>(d);
        }
    } else {
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            v = v * 10 + static_cast<uint32_t>(s[i] - '0');
    }
    return negative ? 0u - v : v;
}

DWORD GetPrivateProfileSection(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    auto doc = Load(lpFileName);
    const Section* section = lpAppName ? FindSection(doc.get(), lpAppName) : nullptr;
    return CopyList(section ? section->lines : std::vector<std::string>(), lpReturnedString, nSize);
}

DWORD GetPrivateProfileSectionNames(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName)
{
    return GetPrivateProfileString(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

// Sets a value, or deletes the key when lpString is null, or the whole section when lpKeyName is
// null. Deleting what is not there succeeds without writing the file.
BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    std::string path;
    if (!lpFileName || !ToLinuxPath(lpFileName, path))
        return FALSE;
    if (!lpAppName) {
        // all null: the original flushes its cache
        DropProfileCache(path);
        if (lpKeyName || lpString) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE;
    }
    if (BadNames(lpAppName, lpKeyName) || HasLineBreak(lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Held from the read to the end of the write; otherwise two threads could start from the same
    // lines and the later write would undo the earlier one.
    std::lock_guard<std::mutex> guard(s_writeLock);
    Lines lines;
    if (!ReadLines(path, lines))
        return FALSE;
    std::string section = Fold(lpAppName);
    size_t header = FindHeader(lines, section);
    if (!lpKeyName) {
        if (header == std::string::npos)
            return TRUE;
        DeleteSections(lines, section);
        return WriteLines(path, lines) ? TRUE : FALSE;
    }
    std::string key = Fold(lpKeyName);
    if (header == std::string::npos) {
        if (!lpString)
            return TRUE;
        lines.v.push_back(std::string("[") + lpAppName + "]");
        lines.v.push_back(std::string(lpKeyName) + "=" + lpString);
        return WriteLines(path, lines) ? TRUE : FALSE;
    }
    size_t end = SectionEnd(lines, header);
    bool changed = false;
    bool done = false;
    for (size_t i = header + 1; i < end;) {
        Classified c = Classify(lines.v[i]);
        if (c.kind != Kind::Entry || Fold(c.name) != key) {
            ++i;
            continue;
        }
        // Every repeat of the key goes, or the next one would become the value read. The erase
        // moves later lines down by one, so end shrinks and i stays.
        if (!lpString) {
            lines.v.erase(lines.v.begin() + static_cast<ptrdiff_t>(i));
            --end;
            changed = true;
            continue;
        }
        if (!done) {
            // Only the first match is changed, as it is the one readers take. The key keeps its
            // spelling in the file. c.name points into this very line, so the new text is built in
            // full before it is assigned.
            lines.v[i] = std::string(c.name) + "=" + lpString;
            done = changed = true;
        }
        ++i;
    }
    if (lpString && !done) {
        size_t at = ContentEnd(lines, header, end);
        lines.v.insert(lines.v.begin() + static_cast<ptrdiff_t>(at), std::string(lpKeyName) + "=" + lpString);
        changed = true;
    }
    if (!changed)
        return TRUE;
    return WriteLines(path, lines) ? TRUE : FALSE;
}

// Replaces a section's content with a list of zero-ended items closed by an empty one. A null list
// deletes the section, while an empty list clears its content and keeps the header.
BOOL WritePrivateProfileSection(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName)
{
    std::string path;
    if (!lpAppName || !lpFileName || !ToLinuxPath(lpFileName, path))
        return FALSE;
    if (BadNames(lpAppName, nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> items;
    // Every item is checked before the file is touched, so a refused list changes nothing.
    for (const char* p = lpString; p && *p; p += std::strlen(p) + 1) {
        if (HasLineBreak(p)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        items.emplace_back(p);
    }
    std::lock_guard<std::mutex> guard(s_writeLock);
    Lines lines;
    if (!ReadLines(path, lines))
        return FALSE;
    std::string section = Fold(lpAppName);
    size_t header = FindHeader(lines, section);
    if (!lpString) {
        if (header == std::string::npos)
            return TRUE;
        DeleteSections(lines, section);
        return WriteLines(path, lines) ? TRUE : FALSE;
    }
    if (header == std::string::npos) {
        lines.v.push_back(std::string("[") + lpAppName + "]");
        lines.v.insert(lines.v.end(), items.begin(), items.end());
    } else {
        // The range runs to the last content line, so comments between keys are replaced along
        // with them, while blanks and comments after the last key stay. The erase comes first, so
        // the insert position just after the header still holds.
        size_t end = ContentEnd(lines, header, SectionEnd(lines, header));
        lines.v.erase(
            lines.v.begin() + static_cast<ptrdiff_t>(header + 1), lines.v.begin() + static_cast<ptrdiff_t>(end));
        lines.v.insert(lines.v.begin() + static_cast<ptrdiff_t>(header + 1), items.begin(), items.end());
    }
    return WriteLines(path, lines) ? TRUE : FALSE;
}
