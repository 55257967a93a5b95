// The registry's store. The whole store sits behind one mutex; the files are shared with other
// processes through an exclusive flock per hive that every writer holds while it re-reads,
// changes and replaces the file.
#include "host/sys/registry.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/base/hostlog.h"
#include "host/sys/file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

// These numbers index both kHiveNames and Store::hives, so the three must stay in step.
constexpr int kUser = 0;
constexpr int kMachine = 1;
// Also the stems of the file names: HKCU.reg holds the user hive and HKCU.lock is what its writers
// lock.
constexpr const char* kHiveNames[2] = { "HKCU", "HKLM" };

// A key name component or a value name longer than this is refused, as Windows does.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
// A hive file beyond this is taken as unreadable rather than read into memory.
constexpr off_t kMaxHiveFile = 64 * 1024 * 1024;

// Asking for even one of these rights makes GrantAccess refuse a handle to a read-only hive.
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /* DELETE */
    | 0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericAll = 0x10000000u;

// The fold must be set whenever the name is, since look-ups compare folds only. An empty name is
// the key's default value, written as @ in the file.
struct Value {
    std::string name; // as first written (GBK)
    std::string fold; // name with ASCII letters folded
    DWORD type = REG_NONE;
    std::string data; // the bytes a query returns (strings with their NUL)
};

// A key holds its sub-keys by folded name, so that a path is found a name at a time and no key
// keeps the path above it: every level costs the same at any depth.
struct Key {
    std::string name; // as first written, "" for the hive's root
    // Does not own; null for the root. RegDeleteKey uses it to remove a key from the map that owns
    // it.
    Key* parent = nullptr;
    // The map's order is the order in which RegEnumKeyEx counts and Serialise writes.
    std::map<std::string, std::unique_ptr<Key>> children; // by folded name
    // Kept in order of arrival, which is the order in the file and the index RegEnumValue takes.
    std::vector<Value> values;
    // Lines of the file after this key's header (for the root: before any header) that the
    // store cannot read, comments and doubled values: written back as they were (UTF-8).
    std::vector<std::string> kept;

    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Hive files can nest keys thousands deep: nothing below recurses per level.
    ~Key()
    {
        // Children are moved to a flat list before their parent dies, so each key is destroyed
        // with an empty map. Left to the map, a chain of keys would be destroyed one call inside
        // another and could exhaust the stack.
        std::vector<std::unique_ptr<Key>> below;
        auto detach = [&below](Key& k) {
            for (auto& [fold, child] : k.children)
                below.push_back(std::move(child));
            k.children.clear();
        };
        detach(*this);
        while (!below.empty()) {
            std::unique_ptr<Key> k = std::move(below.back());
            below.pop_back();
            detach(*k);
        }
    }
};

// A hive: its root key and everything below. Copies are deep.
struct HiveData {
    // Never null except after a move: a moved-from hive must be assigned again before FindKey or a
    // copy uses it.
    std::unique_ptr<Key> root = std::make_unique<Key>();

    HiveData() = default;
    HiveData(const HiveData& other) { CopyFrom(other); }
    HiveData(HiveData&&) noexcept = default;
    HiveData& operator=(const HiveData& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    HiveData& operator=(HiveData&&) noexcept = default;

private:
    void CopyFrom(const HiveData& other)
    {
        root = std::make_unique<Key>();
        // Pairs of a source key and its still empty copy. The list replaces recursion, for the
        // same reason as in ~Key.
        std::vector<std::pair<const Key*, Key*>> todo { { other.root.get(), root.get() } };
        while (!todo.empty()) {
            auto [from, to] = todo.back();
            todo.pop_back();
            to->name = from->name;
            to->values = from->values;
            to->kept = from->kept;
            for (const auto& [fold, child] : from->children) {
                auto copy = std::make_unique<Key>();
                copy->parent = to;
                todo.emplace_back(child.get(), copy.get());
                to->children.emplace_hint(to->children.end(), fold, std::move(copy));
            }
        }
    }
};

// A key's place: its folded names from the hive's root down.
using KeyPath = std::vector<std::string>;

// Identifies one state of a hive file. ReplaceFile's rename brings in another inode, and an edit
// in place changes the times or the size, so a differing stamp means the cached copy is old. The
// default value stands for a missing file.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeSec = 0;
    long mtimeNsec = 0;
    long long ctimeSec = 0;
    long ctimeNsec = 0;

    bool operator==(const Stamp&) const = default;
};

// The parsed copy of one file. The stamp says which state of the file the data came from; it means
// nothing until loaded is set.
struct Hive {
    bool loaded = false;
    Stamp stamp;
    HiveData data;
};

// Everything here is used under lock. An empty folder after ready is set means that no folder
// could be found or made: reads then see empty hives and writes fail with ERROR_PATH_NOT_FOUND.
struct Store {
    std::mutex lock;
    bool ready = false;
    bool allowMachineWrites = false;
    std::string folder;
    Hive hives[2];
};

Store& TheStore()
{
    static Store* s_pStore = new Store(); // worker threads may still read during exit
    return *s_pStore;
}

// An open key is remembered by its place, not by a pointer, because Refresh and ReplaceFile swap
// the whole tree and would leave pointers dangling. Each call looks the path up again, so a key
// deleted meanwhile is noticed, and one created again at the same place works through the old
// handle.
class RegKeyObject : public HandleObject {
public:
    RegKeyObject(int hive, KeyPath path, REGSAM access)
        : m_nHive(hive)
        , m_vPath(std::move(path))
        , m_dwAccess(access)
    {
    }
    int m_nHive;
    KeyPath m_vPath;
    REGSAM m_dwAccess;
};

// What a handle resolves to, copied out so that it stays usable if another thread closes the
// handle.
struct KeyRef {
    int hive = kUser;
    KeyPath path;
    REGSAM access = 0;
};

// ---------------------------------------------------------------- names

std::string Fold(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A GBK trail byte may have the value of a capital letter. The bytes 81 41 are copied as
        // they are, while a lone 41 becomes 61; folding the trail byte would turn one character
        // into another.
        if (IsGbkLead(c) && i + 1 < s.size()) {
            out += s[i];
            out += s[++i];
        } else {
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        }
    }
    return out;
}

// The hive file holds one item per line, so a line break in a name would split it. Tabs count as
// control characters here too.
bool HasControl(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Splits a key path at backslashes that are not GBK trail bytes; empty components are dropped.
// Names must convert to UTF-8 for the file.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts)
{
    // Parts end at whole characters: when the path converts, each part does.
    std::string utf8;
    // Checked once for the whole path before it is split; a name that cannot be converted could
    // not be written to the file and read back.
    if (!GbkToUtf8(path, utf8, false))
        return false;
    std::string part;
    // Ends one component. An empty one is passed over, so "A\\B\" with a doubled and a trailing
    // backslash gives A and B. After a false result parts may hold the earlier components, so
    // callers drop it.
    auto flush = [&]() {
        if (part.empty())
            return true;
        if (part.size() > kMaxKeyName || HasControl(part))
            return false;
        parts.push_back(std::move(part));
        part.clear();
        return true;
    };
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // Both bytes are taken together because a trail byte can be 5C, the backslash, and must
        // not end the component.
        if (IsGbkLead(c) && i + 1 < path.size()) {
            part += path[i];
            part += path[++i];
        } else if (c == '\\') {
            if (!flush())
                return false;
        } else {
            part += path[i];
        }
    }
    return flush();
}

// The empty name passes: it is the default value.
bool ValidValueName(std::string_view name)
{
    std::string utf8;
    return name.size() <= kMaxValueName && !HasControl(name) && GbkToUtf8(name, utf8, false);
}

// The key's place with the parts below it added.
KeyPath SubPath(const KeyPath& base, const std::vector<std::string>& parts)
{
    // The base is folded already; only the new parts need it. With no parts the result is the base
    // itself, which is how an empty sub-key name reaches the same key.
    KeyPath path = base;
    path.reserve(base.size() + parts.size());
    for (const std::string& part : parts)
        path.push_back(Fold(part));
    return path;
}

// The key at the place, null when any key on the way is missing.
Key* FindKey(const HiveData& data, const KeyPath& path)
{
    // An empty path gives the root. The key can be changed even though data is const, so callers
    // that only read should hold it as const.
    Key* key = data.root.get();
    for (const std::string& fold : path) {
        auto it = key->children.find(fold);
        if (it == key->children.end())
            return nullptr;
        key = it->second.get();
    }
    return key;
}

// Adds the parts below the key, and any missing on the way; the deepest key; changed when
// something was added.
Key* AddKeyPath(Key* key, const std::vector<std::string>& parts, bool* changed = nullptr)
{
    for (const std::string& part : parts) {
        // The map is searched by the folded name, while a new key keeps the spelling it was
        // created with. Opening "SOFTWARE" after "Software" finds the same key and leaves its name
        // alone.
        std::string fold = Fold(part);
        auto it = key->children.find(fold);
        if (it == key->children.end()) {
            auto child = std::make_unique<Key>();
            child->name = part;
            child->parent = key;
            it = key->children.emplace(std::move(fold), std::move(child)).first;
            // Only ever set to true, so the caller starts it at false.
            if (changed)
                *changed = true;
        }
        key = it->second.get();
    }
    return key;
}

HiveData EmptyHive() { return HiveData(); }

// A linear search by folded name. Parse and RegSetValueEx call it before adding, which keeps
// folded names unique within a key.
const Value* FindValue(const Key& key, std::string_view name)
{
    std::string fold = Fold(name);
    for (const Value& v : key.values) {
        if (v.fold == fold)
            return &v;
    }
    return nullptr;
}
Value* FindValue(Key& key, std::string_view name)
{
    return const_cast<Value*>(FindValue(static_cast<const Key&>(key), name));
}

// Strings keep their text up to the first NUL and always end with one.
std::string NormaliseData(DWORD type, std::string data)
{
    // The bytes "ab\0cd" become "ab\0", "ab" becomes "ab\0", and no bytes at all become a single
    // NUL. Other types, REG_MULTI_SZ among them, pass unchanged.
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        size_t nul = data.find('\0');
        if (nul != std::string::npos)
            data.resize(nul);
        data += '\0';
    }
    return data;
}

// ---------------------------------------------------------------- file text

void AppendQuoted(std::string& out, std::string_view utf8)
{
    // The inverse of ParseQuoted. Escaping byte by byte is right because no byte of a multi-byte
    // UTF-8 character equals a quote or a backslash; in GBK text a trail byte could.
    out += '"';
    for (char c : utf8) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

void AppendHex(std::string& out, std::string_view bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
}

// Writes one line that ParseValueLine reads back to the same type and bytes. The readable forms
// are used where they lose nothing; the rest falls through to the hex form, which carries the type
// number.
void AppendValue(std::string& out, const Value& v)
{
    if (v.name.empty()) {
        out += '@';
    } else {
        std::string utf8;
        GbkToUtf8(v.name, utf8);
        AppendQuoted(out, utf8);
    }
    out += '=';
    if (v.type == REG_SZ) {
        // Leaves out the final NUL, which NormaliseData puts back on reading.
        std::string_view text(v.data.data(), v.data.empty() ? 0 : v.data.size() - 1);
        std::string utf8;
        // A string with control characters or bytes that do not convert is not written as text: it
        // falls through to the hex(...) form, so its exact bytes survive.
        if (!HasControl(text) && GbkToUtf8(text, utf8, false)) {
            out += "sz:";
            AppendQuoted(out, utf8);
            out += '\n';
            return;
        }
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof(buf), "dword:%08x\n", static_cast<unsigned>(d));
        out += buf;
        return;
    } else if (v.type == REG_BINARY) {
        out += "hex:";
        AppendHex(out, v.data);
        out += '\n';
        return;
    }
    // Reached by the types without a form of their own and by the strings and numbers refused
    // above.
    char buf[24];
    std::snprintf(buf, sizeof(buf), "hex(%x):", static_cast<unsigned>(v.type));
    out += buf;
    AppendHex(out, v.data);
    out += '\n';
}

// Each key's header, then its values and kept lines, then the keys below it in name order. A
// key with neither values nor kept lines is written only when no key below it is: the keys below
// bring it back, and a deep key's parents are not written out once per level.
std::string Serialise(const HiveData& data)
{
    std::string out;
    for (const std::string& line : data.root->kept)
        out += line + '\n';
    // Keys still to write, with the length of the path above each (the walk does not recurse).
    std::string path;
    // A stack of keys. Children are pushed in reverse so that they come off in name order, and a
    // key's whole subtree is written before its next sibling.
    std::vector<std::pair<const Key*, size_t>> todo;
    auto below = [&todo, &path](const Key& key) {
        for (auto it = key.children.rbegin(); it != key.children.rend(); ++it)
            todo.emplace_back(it->second.get(), path.size());
    };
    below(*data.root);
    while (!todo.empty()) {
        auto [key, above] = todo.back();
        todo.pop_back();
        // Cuts the shared path back to the parent's. After "Software\A\B", a sibling of A was
        // pushed with 8, the length of "Software", so the path becomes "Software" and then
        // "Software\C".
        path.resize(above);
        if (above)
            path += '\\';
        std::string utf8;
        GbkToUtf8(key->name, utf8);
        path += utf8;
        if (!key->values.empty() || !key->kept.empty() || key->children.empty()) {
            out += '[';
            out += path;
            out += "]\n";
            for (const Value& v : key->values)
                AppendValue(out, v);
            for (const std::string& line : key->kept)
                out += line + '\n';
            out += '\n';
        }
        below(*key);
    }
    return out;
}

// The carriage return is taken off the end only, which lets files with CR LF line ends be read.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A quoted string with \\ and \" escapes at the start of s; s is left after the closing quote.
bool ParseQuoted(std::string_view& s, std::string& out)
{
    if (s.empty() || s.front() != '"')
        return false;
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            // A backslash before any other character makes the string malformed rather than being
            // taken literally, so the line is kept unread instead of being rewritten differently.
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
                return false;
            c = s[++i];
        }
        out += c;
    }
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Pairs of digits with commas between, blanks allowed around each pair. "01,ff" gives two bytes
// and an empty text gives none, while "1", "012" and "01," are refused.
bool ParseHexBytes(std::string_view s, std::string& out)
{
    out.clear();
    s = TrimBlanks(s);
    if (s.empty())
        return true;
    while (true) {
        s = TrimBlanks(s);
        if (s.size() < 2)
            return false;
        int hi = HexDigit(s[0]);
        int lo = HexDigit(s[1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        s = TrimBlanks(s.substr(2));
        if (s.empty())
            return true;
        if (s.front() != ',')
            return false;
        s.remove_prefix(1);
    }
}

// Reads "7d0" as 2000. Callers pass at most 8 digits, which is what a DWORD holds, so the shift
// loses nothing.
bool ParseHexNumber(std::string_view s, size_t maxDigits, DWORD& out)
{
    if (s.empty() || s.size() > maxDigits)
        return false;
    DWORD v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<DWORD>(d);
    }
    out = v;
    return true;
}

// One value line: @=... or "name"=...; false when it is malformed.
bool ParseValueLine(std::string_view line, Value& v)
{
    std::string nameUtf8;
    // The line must not be empty; Parse skips empty lines before it calls this.
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else if (!ParseQuoted(line, nameUtf8)) {
        return false;
    }
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '=')
        return false;
    line = TrimBlanks(line.substr(1));

    v.name.clear();
    // A name read from the file has to meet the same rules as one set by a program, otherwise the
    // line counts as malformed. The name "" is accepted and means the same as @.
    if (!nameUtf8.empty() && (!Utf8ToGbk(nameUtf8, v.name, false) || !ValidValueName(v.name)))
        return false;
    v.fold = Fold(v.name);

    if (line.starts_with("sz:")) {
        line.remove_prefix(3);
        std::string utf8;
        // Nothing but blanks may follow the closing quote.
        if (!ParseQuoted(line, utf8) || !TrimBlanks(line).empty())
            return false;
        std::string gbk;
        Utf8ToGbk(utf8, gbk); // a hand-edited character outside GBK reads as '?'
        v.type = REG_SZ;
        v.data = NormaliseData(REG_SZ, std::move(gbk));
        return true;
    }
    if (line.starts_with("dword:")) {
        DWORD d;
        if (!ParseHexNumber(line.substr(6), 8, d))
            return false;
        v.type = REG_DWORD;
        // The value is stored as the four bytes in the machine's own order, as a caller's DWORD
        // arrives in RegSetValueEx.
        v.data.assign(reinterpret_cast<const char*>(&d), 4);
        return true;
    }
    if (line.starts_with("hex:")) {
        v.type = REG_BINARY;
        return ParseHexBytes(line.substr(4), v.data);
    }
    if (line.starts_with("hex(")) {
        size_t close = line.find("):");
        // In "hex(7):61,00" the type is the text between the bracket and "):", here 7.
        if (close == std::string_view::npos || !ParseHexNumber(line.substr(4, close - 4), 8, v.type))
            return false;
        std::string bytes;
        if (!ParseHexBytes(line.substr(close + 2), bytes))
            return false;
        v.data = NormaliseData(v.type, std::move(bytes));
        return true;
    }
    return false;
}

// Lines it cannot read are kept where they stand; each is reported once by line and length
// (never by content: the user hive holds passwords).
HiveData Parse(std::string_view text, const char* hiveName)
{
    // Kept across calls because the file is parsed again after each change to it; without the set
    // the same line would be reported every time. It has its own lock, apart from the store's.
    static std::mutex s_reportedLock;
    static std::set<std::string> s_reported;
    HiveData data = EmptyHive();
    Key* current = nullptr; // the key whose values follow; null in a section it cannot read
    Key* keep = data.root.get(); // where lines it cannot read go
    int lineNo = 0;
    auto keepLine = [&](std::string_view line, bool report) {
        keep->kept.emplace_back(line);
        if (!report)
            return;
        std::lock_guard<std::mutex> g(s_reportedLock);
        if (s_reported.insert(std::string(hiveName) + '\n' + std::string(line)).second)
            HostLog("【Registry】%s.reg line %d (%zu bytes) cannot be read: it is kept as it is", hiveName, lineNo,
                line.size());
    };
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = TrimBlanks(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++lineNo;
        if (line.empty())
            continue;
        if (line.front() == ';') {
            keepLine(line, false);
            continue;
        }
        if (line.front() == '[') {
            // If this header cannot be read, current stays null and the lines below it are kept
            // too. They go to the last key that was readable, after its header line, so the unread
            // section is written back in one piece.
            current = nullptr;
            std::string gbk;
            std::vector<std::string> parts;
            if (line.back() != ']' || !Utf8ToGbk(line.substr(1, line.size() - 2), gbk, false)
                || !SplitKeyPath(gbk, parts)) {
                keepLine(line, true);
                continue;
            }
            // A header seen twice leads to the same key, so its sections are merged. The header
            // "[]" has no parts and leads to the root.
            current = AddKeyPath(data.root.get(), parts);
            keep = current;
            continue;
        }
        Value v;
        // The null test comes first: a value line before the first header, or below an unreadable
        // one, has no key to belong to and is kept as text.
        if (!current || (line.front() != '"' && line.front() != '@') || !ParseValueLine(line, v)) {
            keepLine(line, true);
            continue;
        }
        if (FindValue(*current, v.name))
            keepLine(line, false); // the first of doubled values wins
        else
            current->values.push_back(std::move(v));
    }
    return data;
}

// ---------------------------------------------------------------- files

std::string HivePath(const Store& s, int hive) { return s.folder + "/" + kHiveNames[hive] + ".reg"; }

// Works on the result of stat or fstat, so the caller decides whether the path or an open file is
// meant.
Stamp StampOf(const struct stat& st)
{
    Stamp stamp;
    stamp.exists = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
    stamp.ctimeSec = st.st_ctim.tv_sec;
    stamp.ctimeNsec = st.st_ctim.tv_nsec;
    return stamp;
}

// Brings the cached copy up to date with the file. A missing file is an empty hive; a file
// that exists but cannot be read is an error, so that no write replaces it.
LONG Refresh(Store& s, int hive)
{
    // Must be called with the store's lock held. On an error from the file the cached data and
    // stamp stay as they were, so the next call tries the file again.
    Hive& h = s.hives[hive];
    if (s.folder.empty()) {
        // Without a folder the hive is emptied and the error still returned: ReadKey and
        // RegOpenKeyEx accept this code and see an empty hive, while Mutate and RegCreateKeyEx
        // fail.
        h.data = EmptyHive();
        h.loaded = true;
        return ERROR_PATH_NOT_FOUND;
    }
    std::string path = HivePath(s, hive);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return ErrorFromErrno(errno);
        // Replaces the cache only if it held a file that has since gone; an already empty copy of
        // a missing file is left alone.
        if (!h.loaded || h.stamp.exists) {
            h.data = EmptyHive();
            h.stamp = Stamp();
            h.loaded = true;
        }
        return ERROR_SUCCESS;
    }
    if (h.loaded && h.stamp == StampOf(st))
        return ERROR_SUCCESS;

    int fd = OpenDataFile(path, O_RDONLY | O_CLOEXEC, 0, "Registry");
    // The file may vanish between stat and open. The second call then finds it missing and treats
    // it as an empty hive.
    if (fd < 0)
        return errno == ENOENT ? Refresh(s, hive) : ErrorFromErrno(errno);
    LONG result = ERROR_SUCCESS;
    std::string text;
    // The open file is examined again, since the path may lead to another file by now. This result
    // becomes the stamp, so it describes the file that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxHiveFile) {
        result = ERROR_READ_FAULT;
    } else {
        char buf[65536];
        while (true) {
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = ErrorFromErrno(errno);
                break;
            }
            if (n == 0)
                break;
            text.append(buf, static_cast<size_t>(n));
            // The size is tested again while reading because the file can grow after fstat.
            if (text.size() > static_cast<size_t>(kMaxHiveFile)) {
                result = ERROR_READ_FAULT;
                break;
            }
        }
    }
    close(fd);
    if (result != ERROR_SUCCESS)
        return result;
    h.data = Parse(text, kHiveNames[hive]);
    // The stamp dates from before the reading. If the file was changed in place meanwhile, its
    // times no longer match and the next call reads it again.
    h.stamp = StampOf(st);
    h.loaded = true;
    return ERROR_SUCCESS;
}

// write may take only part of the text, so it goes on from where it stopped. On false, errno is
// still that of the failed write, which ReplaceFile uses.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Call it with the hive's HiveLock held and data derived from a fresh Refresh. The cache takes
// over data only after the rename, so a failed write leaves both the file and the cache as they
// were.
LONG ReplaceFile(Store& s, int hive, HiveData&& data)
{
    std::string path = HivePath(s, hive);
    std::string tmp;
    std::string text = Serialise(data);
    int fd = OpenTemporaryBeside(path, 0600, tmp);
    if (fd < 0)
        return ErrorFromErrno(errno);
    // The text has to reach the disk before the rename; otherwise a crash could leave the hive's
    // name on an incomplete file.
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    // Saved here because close may overwrite errno.
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        if (ok)
            err = errno;
        unlink(tmp.c_str());
        return err == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    }
    // Syncing the folder makes the rename itself last through a crash. The new file is already in
    // place, so a failure here is not reported.
    int dfd = open(s.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    Hive& h = s.hives[hive];
    struct stat st;
    // Takes the new file's stamp so that the next Refresh does not parse again what was just
    // written.
    if (stat(path.c_str(), &st) == 0) {
        h.stamp = StampOf(st);
    } else {
        h.stamp = Stamp();
        h.stamp.exists = true; // forces a re-read next time
    }
    h.data = std::move(data);
    h.loaded = true;
    return ERROR_SUCCESS;
}

// Excludes other processes from changing the same hive while it lives. The lock is on a file of
// its own because the hive file is replaced by rename: a lock on the old file would not hold back
// a process that opens the new one. Check Error() before going on.
class HiveLock {
public:
    HiveLock(const Store& s, int hive)
    {
        std::string path = s.folder + "/" + kHiveNames[hive] + ".lock";
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_err = ErrorFromErrno(errno);
            return;
        }
        // Blocks until the other holder is done; a signal only restarts the wait. As the store's
        // mutex is held as well, other threads using the registry wait too.
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_err = ErrorFromErrno(errno);
                break;
            }
        }
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            close(m_fd); // releases the flock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    LONG Error() const { return m_err; }

private:
    int m_fd = -1;
    LONG m_err = ERROR_SUCCESS;
};

// Applies a change to the hive under its file lock. fn returns an error code and sets
// changed when the file must be written.
template <class Fn> LONG Mutate(Store& s, int hive, bool force, Fn&& fn)
{
    // The caller holds the store's lock. The order is file lock, refresh, change, replace.
    if (s.folder.empty())
        return ERROR_PATH_NOT_FOUND;
    // HKLM can be written only when a test allows it or with force, which MakeMachineHive uses to
    // create the hive.
    if (hive == kMachine && !s.allowMachineWrites && !force)
        return ERROR_ACCESS_DENIED;
    HiveLock lock(s, hive);
    if (lock.Error() != ERROR_SUCCESS)
        return lock.Error();
    // Read again under the file lock, so that changes other processes made since the last read are
    // in the copy. Without this the write would undo them.
    LONG result = Refresh(s, hive);
    if (result != ERROR_SUCCESS)
        return result;
    // The change is made on a copy: if fn fails half way or the file cannot be written, the cached
    // hive still matches the file.
    HiveData copy = s.hives[hive].data;
    bool changed = false;
    result = fn(copy, changed);
    if (result != ERROR_SUCCESS || !changed)
        return result;
    return ReplaceFile(s, hive, std::move(copy));
}

// ---------------------------------------------------------------- start-up

bool MakeFolder(const std::string& path)
{
    // Every missing folder on the way is made 0700, as the configuration folders are.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        // Stops at each slash and at the end. For "/a/b" it makes "/a" and then "/a/b"; starting
        // at 1 passes over the leading slash.
        if (pos != path.size() && path[pos] != '/')
            continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    // EEXIST above is also given for a plain file, so the end result is checked to be a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first that applies wins: ZEKORA_CONFIG_DIR as it stands, then XDG_CONFIG_HOME and HOME if
// they are absolute, then the home folder of the user's account. The result is empty when none of
// them gives a folder.
std::string ResolveFolder()
{
    const char* dir = std::getenv("ZEKORA_CONFIG_DIR");
    if (dir && *dir)
        return dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/zekora";
    const char* home = std::getenv("HOME");
    std::string base;
    if (home && home[0] == '/') {
        base = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        base = pw->pw_dir;
    } else {
        return std::string();
    }
    return base + "/.config/zekora";
}

// Creates HKLM with the processor's speed if its file is missing. The result of Mutate is dropped,
// so a failure does not stop the store from opening.
void MakeMachineHive(Store& s)
{
    struct stat st;
    if (stat(HivePath(s, kMachine).c_str(), &st) == 0)
        return;
    DWORD mhz = ProcessorMhzFromSystem();
    Mutate(s, kMachine, true, [&](HiveData& data, bool& changed) {
        // The stat above ran without the file lock. Mutate has refreshed the hive under it since,
        // so the stamp now tells whether the file has appeared.
        if (s.hives[kMachine].stamp.exists)
            return ERROR_SUCCESS; // another process made it first
        std::vector<std::string> parts;
        SplitKeyPath("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", parts);
        Key* key = AddKeyPath(data.root.get(), parts);
        Value v;
        v.name = "~MHz";
        v.fold = Fold(v.name);
        v.type = REG_DWORD;
        v.data.assign(reinterpret_cast<const char*>(&mhz), 4);
        key->values.push_back(std::move(v));
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Takes the store's lock and makes sure the folder and HKLM exist.
std::unique_lock<std::mutex> OpenStore(Store*& ps)
{
    // The returned guard must be kept for as long as the store is used through ps.
    Store& s = TheStore();
    std::unique_lock<std::mutex> guard(s.lock);
    if (!s.ready) {
        // Set before the work, so the folder is looked for once: if it cannot be made, later calls
        // do not try again until ResetRegistryForTest.
        s.ready = true;
        s.folder = ResolveFolder();
        while (s.folder.size() > 1 && s.folder.back() == '/')
            s.folder.pop_back();
        if (!s.folder.empty() && !MakeFolder(s.folder))
            s.folder.clear();
        if (!s.folder.empty())
            MakeMachineHive(s);
    }
    ps = &s;
    return guard;
}

// ---------------------------------------------------------------- handles

REGSAM MapAccess(REGSAM sam)
{
    // The 32-bit and 64-bit view flags are dropped, as there is one store for both. Generic rights
    // are widened to the registry's own, so later tests need to look only at KEY_ bits.
    sam &= ~static_cast<REGSAM>(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (sam & kGenericRead)
        sam |= KEY_READ;
    if (sam & kGenericWrite)
        sam |= KEY_WRITE;
    if (sam & kGenericAll)
        sam |= KEY_ALL_ACCESS;
    return sam & ~(kGenericRead | kGenericWrite | kGenericAll);
}

// Translates a root or an open handle without touching the store, so it says nothing about whether
// the key still exists. Roots get full access here; the limits on HKLM come later, from
// GrantAccess and Mutate.
bool ResolveKey(HKEY hKey, KeyRef& ref)
{
    if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE) {
        ref.hive = hKey == HKEY_CURRENT_USER ? kUser : kMachine;
        ref.path.clear();
        ref.access = KEY_ALL_ACCESS;
        return true;
    }
    auto key = LookupHandleAs<RegKeyObject>(hKey, HandleKind::RegKey);
    if (!key)
        return false;
    ref.hive = key->m_nHive;
    ref.path = key->m_vPath;
    ref.access = key->m_dwAccess;
    return true;
}

// The new handle carries the granted access, which later calls test instead of asking GrantAccess
// again.
LONG IssueKey(int hive, KeyPath path, REGSAM access, PHKEY phkResult)
{
    void* h = IssueHandle(HandleKind::RegKey, std::make_shared<RegKeyObject>(hive, std::move(path), access));
    if (!h)
        return ERROR_NOT_ENOUGH_MEMORY;
    *phkResult = static_cast<HKEY>(h);
    return ERROR_SUCCESS;
}

// The access a new handle gets: MAXIMUM_ALLOWED is all the hive allows; write access to a
// read-only hive is refused.
bool GrantAccess(const Store& s, int hive, REGSAM sam, REGSAM& granted)
{
    bool writable = hive != kMachine || s.allowMachineWrites;
    sam = MapAccess(sam);
    // On HKLM, normally read-only, this gives KEY_READ instead of a refusal, so RegOpenKey and
    // RegCreateKey can open its existing keys.
    if (sam & MAXIMUM_ALLOWED) {
        granted = writable ? KEY_ALL_ACCESS : KEY_READ;
        return true;
    }
    if ((sam & kWriteAccess) && !writable)
        return false;
    granted = sam;
    return true;
}

// Copies a name into a caller's buffer of *pcch bytes (NUL included).
LONG ReturnName(const std::string& name, LPSTR buf, LPDWORD pcch)
{
    if (!buf || !pcch)
        return ERROR_INVALID_PARAMETER;
    // The count includes the NUL when the buffer is too small and leaves it out on success. For
    // "Run" a buffer of 3 gives ERROR_MORE_DATA and 4; a buffer of 4 succeeds and gives 3.
    if (*pcch < name.size() + 1) {
        *pcch = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(buf, name.data(), name.size());
    buf[name.size()] = '\0';
    *pcch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// The type is returned even when the data does not fit. If lpData is given, lpcbData must be too;
// the callers check that first.
LONG ReturnData(const Value& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpType)
        *lpType = v.type;
    DWORD size = static_cast<DWORD>(v.data.size());
    // A null buffer asks for the size only and succeeds, which lets a caller allocate and call
    // again.
    if (!lpData) {
        if (lpcbData)
            *lpcbData = size;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (size)
        std::memcpy(lpData, v.data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

} // namespace

// The first call also creates the folder and HKLM, through OpenStore. The result is a copy and is
// empty when there is no usable folder.
std::string RegistryFolder()
{
    Store* s;
    auto guard = OpenStore(s);
    return s->folder;
}

// Drops the cached hives and the folder, so the next OpenStore resolves the folder afresh. The
// files are not touched.
void ResetRegistryForTest()
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    s.ready = false;
    s.allowMachineWrites = false;
    s.folder.clear();
    for (Hive& h : s.hives)
        h = Hive();
}

// Handles already issued keep the access they were given, but Mutate looks at this flag on every
// write.
void AllowMachineHiveWritesForTest(bool allow)
{
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    s.allowMachineWrites = allow;
}

// Uses the first "cpu MHz" line only, so other processors' lines are not read. A missing file or
// line, or a number out of range, gives 2000.
DWORD ProcessorMhzFromSystem()
{
    FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (!f)
        return 2000;
    DWORD mhz = 2000;
    char line[512];
    while (std::fgets(line, sizeof(line), f)) {
        if (std::strncmp(line, "cpu MHz", 7) != 0)
            continue;
        const char* colon = std::strchr(line, ':');
        if (colon) {
            char* end = nullptr;
            double v = std::strtod(colon + 1, &end);
            // Rounds to the nearest whole number: 2893.202 gives 2893. The range test also keeps
            // the conversion to DWORD from overflowing.
            if (end != colon + 1 && v >= 1.0 && v < 1.0e6)
                mhz = static_cast<DWORD>(std::lround(v));
        }
        break;
    }
    std::fclose(f);
    return mhz;
}

// A key read under the store's lock: resolved, checked for the access, its hive brought up to
// date first; read gets the key.
template <class Read> LONG ReadKey(HKEY hKey, REGSAM need, Read read)
{
    // No file lock is needed for reading: writers here replace the file by rename, so an opened
    // hive is wholly the old one or wholly the new. The read callback runs with the store's mutex
    // held, so it must not call the registry functions, which would lock it again.
    KeyRef ref;
    if (!ResolveKey(hKey, ref))
        return ERROR_INVALID_HANDLE;
    if (!(ref.access & need))
        return ERROR_ACCESS_DENIED;
    Store* s;
    auto guard = OpenStore(s);
    LONG result = Refresh(*s, ref.hive);
    // Without a folder the hive counts as empty, so a root can still be read and shows nothing.
    if (result != ERROR_SUCCESS && result != ERROR_PATH_NOT_FOUND)
        return result;
    // The handle was valid but its key may have been deleted since, here or by another process;
    // that is told apart from a bad handle.
    const Key* key = FindKey(s->hives[ref.hive].data, ref.path);
    if (!key)
        return ERROR_KEY_DELETED;
    return read(*key);
}

} // namespace host

using host::HiveData;
using host::Key;
using host::KeyRef;
using host::Store;
using host::Value;

// The access granted depends on the hive and the request, not on the access of hKey. A null or
// empty sub-key gives a second handle to the same key.
LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    (void)ulOptions;
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyRef ref;
    if (!host::ResolveKey(hKey, ref))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if (!host::SplitKeyPath(lpSubKey ? lpSubKey : "", parts))
        return ERROR_FILE_NOT_FOUND;
    Store* s;
    auto guard = host::OpenStore(s);
    REGSAM granted;
    if (!host::GrantAccess(*s, ref.hive, samDesired, granted))
        return ERROR_ACCESS_DENIED;
    LONG result = host::Refresh(*s, ref.hive);
    if (result != ERROR_SUCCESS && result != ERROR_PATH_NOT_FOUND)
        return result;
    const HiveData& data = s->hives[ref.hive].data;
    // Tested apart from the full path, so a deleted base key is told from a sub-key that was never
    // there.
    if (!host::FindKey(data, ref.path))
        return ERROR_KEY_DELETED;
    host::KeyPath path = host::SubPath(ref.path, parts);
    if (!host::FindKey(data, path))
        return ERROR_FILE_NOT_FOUND;
    return host::IssueKey(ref.hive, std::move(path), granted, phkResult);
}

// Asks for the most the hive allows, so opening a key of a read-only HKLM succeeds with read
// access.
LONG RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    return RegOpenKeyEx(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

// Opens the key if it exists and otherwise creates it with the missing keys above it. Class,
// options and security attributes have no effect.
LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
    LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    (void)Reserved;
    (void)lpClass;
    (void)dwOptions;
    (void)lpSecurityAttributes;
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyRef ref;
    if (!host::ResolveKey(hKey, ref))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if (!host::SplitKeyPath(lpSubKey ? lpSubKey : "", parts))
        return ERROR_INVALID_NAME;
    Store* s;
    auto guard = host::OpenStore(s);
    REGSAM granted;
    if (!host::GrantAccess(*s, ref.hive, samDesired, granted))
        return ERROR_ACCESS_DENIED;
    host::KeyPath path = host::SubPath(ref.path, parts);
    // Unlike RegOpenKeyEx, a missing folder is an error here, even for a key that would only be
    // opened.
    LONG result = host::Refresh(*s, ref.hive);
    if (result != ERROR_SUCCESS)
        return result;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    // An existing key is opened without the file lock and without the right to create sub-keys;
    // both are needed only when something is missing.
    if (!host::FindKey(s->hives[ref.hive].data, path)) {
        if (!(ref.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        result = host::Mutate(*s, ref.hive, false, [&](HiveData& data, bool& changed) {
            Key* base = host::FindKey(data, ref.path);
            if (!base)
                return ERROR_KEY_DELETED;
            host::AddKeyPath(base, parts, &changed);
            // Another process may have made the key since the look-up above. Mutate's refresh then
            // brings it in, nothing is added, and the disposition stays "opened existing".
            if (changed)
                disposition = REG_CREATED_NEW_KEY;
            return ERROR_SUCCESS;
        });
        if (result != ERROR_SUCCESS)
            return result;
    }
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    return host::IssueKey(ref.hive, std::move(path), granted, phkResult);
}

LONG RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    return RegCreateKeyEx(hKey, lpSubKey, 0, nullptr, 0, MAXIMUM_ALLOWED, nullptr, phkResult, nullptr);
}

// Passing a null lpData returns the type and size alone. A null name means the default value.
LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    (void)lpReserved;
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    return host::ReadKey(hKey, KEY_QUERY_VALUE, [&](const Key& key) {
        const Value* v = host::FindValue(key, lpValueName ? lpValueName : "");
        return v ? host::ReturnData(*v, lpType, lpData, lpcbData) : ERROR_FILE_NOT_FOUND;
    });
}

// Sets or adds one value; a null name means the default value. An existing value keeps the
// spelling and place it was first given.
LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    (void)Reserved;
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    std::string name = lpValueName ? lpValueName : "";
    if (!host::ValidValueName(name))
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    if (!host::ResolveKey(hKey, ref))
        return ERROR_INVALID_HANDLE;
    if (!(ref.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::string bytes = cbData ? std::string(reinterpret_cast<const char*>(lpData), cbData) : std::string();
    // Done before the comparison below, so the same string passed with or without its NUL counts
    // as equal.
    bytes = host::NormaliseData(dwType, std::move(bytes));
    Store* s;
    auto guard = host::OpenStore(s);
    return host::Mutate(*s, ref.hive, false, [&](HiveData& data, bool& changed) {
        Key* key = host::FindKey(data, ref.path);
        if (!key)
            return ERROR_KEY_DELETED;
        Value* v = host::FindValue(*key, name);
        if (v) {
            // Setting a value to what it already holds leaves changed false, so the file is not
            // rewritten.
            if (v->type == dwType && v->data == bytes)
                return ERROR_SUCCESS;
        } else {
            Value added;
            added.name = name;
            added.fold = host::Fold(name);
            key->values.push_back(std::move(added));
            // The pointer is taken after push_back, which may move the values, and stays good
            // because nothing is added after it.
            v = &key->values.back();
        }
        v->type = dwType;
        v->data = bytes;
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Removing a value moves the later ones down, so indexes for RegEnumValue shift by one.
LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName)
{
    KeyRef ref;
    if (!host::ResolveKey(hKey, ref))
        return ERROR_INVALID_HANDLE;
    if (!(ref.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::string fold = host::Fold(lpValueName ? lpValueName : "");
    Store* s;
    auto guard = host::OpenStore(s);
    return host::Mutate(*s, ref.hive, false, [&](HiveData& data, bool& changed) {
        Key* key = host::FindKey(data, ref.path);
        if (!key)
            return ERROR_KEY_DELETED;
        std::vector<Value>& values = key->values;
        auto v = std::find_if(values.begin(), values.end(), [&](const Value& x) { return x.fold == fold; });
        if (v == values.end())
            return ERROR_FILE_NOT_FOUND;
        values.erase(v);
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Deletes one key with its values and kept lines; keys that have sub-keys are refused. Both hKey
// and the sub-key form the path, so an empty sub-key name means the key of hKey itself.
LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey)
{
    KeyRef ref;
    if (!host::ResolveKey(hKey, ref))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if (!host::SplitKeyPath(lpSubKey ? lpSubKey : "", parts))
        return ERROR_FILE_NOT_FOUND;
    const host::KeyPath path = host::SubPath(ref.path, parts);
    if (path.empty())
        return ERROR_ACCESS_DENIED; // a hive's root stays
    Store* s;
    auto guard = host::OpenStore(s);
    return host::Mutate(*s, ref.hive, false, [&](HiveData& data, bool& changed) {
        Key* key = host::FindKey(data, path);
        if (!key)
            return ERROR_FILE_NOT_FOUND;
        if (!key->children.empty())
            return ERROR_ACCESS_DENIED; // sub-keys are deleted first
        // The parent is there because an empty path was refused above. Erasing destroys the key,
        // so it must not be used after this line.
        key->parent->children.erase(path.back());
        changed = true;
        return ERROR_SUCCESS;
    });
}

// The two roots are fixed values that were never issued, so closing them succeeds without a
// release.
LONG RegCloseKey(HKEY hKey)
{
    if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    return host::ReleaseHandle(hKey, host::HandleKind::RegKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Counts values in the order they were added. A caller going up from 0 stops at
// ERROR_NO_MORE_ITEMS.
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    (void)lpReserved;
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    return host::ReadKey(hKey, KEY_QUERY_VALUE, [&](const Key& key) {
        if (dwIndex >= key.values.size())
            return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
        const Value& v = key.values[dwIndex];
        // The name goes first: if it does not fit, neither type nor data is returned.
        LONG result = host::ReturnName(v.name, lpValueName, lpcchValueName);
        return result != ERROR_SUCCESS ? result : host::ReturnData(v, lpType, lpData, lpcbData);
    });
}

// Counts sub-keys in the order of their folded names, so adding or deleting one while enumerating
// shifts the indexes after it. The class is returned empty and the time as zero, since neither is
// stored.
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
    LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    (void)lpReserved;
    return host::ReadKey(hKey, KEY_ENUMERATE_SUB_KEYS, [&](const Key& self) {
        DWORD index = 0;
        // The map has no access by index, so each call walks from the first sub-key up to the one
        // asked for.
        for (const auto& [fold, key] : self.children) {
            if (index++ != dwIndex)
                continue;
            LONG result = host::ReturnName(key->name, lpName, lpcchName);
            if (result != ERROR_SUCCESS)
                return result;
            if (lpClass && lpcchClass && *lpcchClass)
                lpClass[0] = '\0';
            if (lpcchClass)
                *lpcchClass = 0;
            if (lpftLastWriteTime)
                *lpftLastWriteTime = FILETIME { 0, 0 };
            return static_cast<LONG>(ERROR_SUCCESS);
        }
        return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    });
}
