/*
 * Answers the Windows calls for modules, resources, version blocks and the system version without
 * loading native code: a module is either a built-in table of functions or a parsed PE image read
 * as data. Loading a module or finding a resource issues a handle, and the later calls look that
 * handle up again. One ModuleState under one mutex holds what is loaded, the program's image and
 * the resource module; the reported system version has its own lock. Version queries run in two
 * steps, GetFileVersionInfo writing a block with narrow texts added and VerQueryValue reading only
 * that block.
 */
#include "host/sys/module.h"

#include "host/base/codepage.h"
#include "host/base/cstring.h"
#include "host/base/error.h"
#include "host/base/handle.h"
#include "host/sys/codecvt.h"
#include "host/sys/file.h"
#include "host/sys/path.h"
#include "host/sys/pe.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace host {

namespace {

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The last path component; a GBK trail byte is never taken for a separator.
std::string_view LastComponent(std::string_view path)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // GBK trail bytes start at 0x40 and so include 0x5C, the backslash; stepping over the pair
        // keeps such a character whole. A path that ends in a separator gives an empty component.
        if (IsGbkLead(c) && i + 1 < path.size())
            ++i;
        else if (c == '\\' || c == '/' || c == ':')
            start = i + 1;
    }
    return path.substr(start);
}

// What an HRSRC stands for. pRes comes from the image, so pImage is held beside it to keep it
// valid even after the module has dropped the image.
class ResourceObject : public HandleObject {
public:
    std::shared_ptr<const PeImage> pImage;
    const PeResource* pRes = nullptr;
};

// One loaded module. nRefs and mapResources are changed only under the ModuleState lock; pBuiltin
// and a file's pImage exclude each other, and the program's own module may have neither.
class ModuleObject : public HandleObject {
public:
    std::string strKey;
    std::string strName; // last component, lower case
    const BuiltinModule* pBuiltin = nullptr;
    std::shared_ptr<const PeImage> pImage;
    int nRefs = 1;
    std::map<const PeResource*, HRSRC> mapResources;
};

const BuiltinExport s_aCodecvtExports[] = {
    { "TranCodePage", reinterpret_cast<FARPROC>(&CodecvtTranCodePage) },
    { "TranDatCodePage", reinterpret_cast<FARPROC>(&CodecvtTranDatCodePage) },
    { "TranStrCodePage", reinterpret_cast<FARPROC>(&CodecvtTranStrCodePage) },
};
const BuiltinModule s_codecvt = { "codecvt.dll", s_aCodecvtExports, std::size(s_aCodecvtExports) };

// Everything here is guarded by lock, which is not recursive: a function that takes it must not be
// called by one that holds it. ProgramModuleLocked exists for callers already inside.
struct ModuleState {
    std::mutex lock;
    std::vector<const BuiltinModule*> vBuiltins { &s_codecvt };
    std::set<std::string> setHidden;
    std::map<std::string, HMODULE> mapLoaded; // key to handle
    std::shared_ptr<const PeImage> pProgramImage;
    HMODULE hProgram = nullptr;
    HINSTANCE hResource = nullptr;
    std::vector<std::string> vProgramNames;
};

// Made on first use: static initialisers of the program call in before this file's globals exist.
ModuleState& State()
{
    // Never deleted, so the state also stays usable while static objects are being destroyed at
    // exit.
    static ModuleState* s = new ModuleState;
    return *s;
}

std::shared_ptr<ModuleObject> Lookup(HMODULE h) { return LookupHandleAs<ModuleObject>(h, HandleKind::Module); }

// The program's own module; the caller holds the lock.
HMODULE ProgramModuleLocked(ModuleState& s)
{
    // Issued at the first request and then kept, so the program's handle stays the same. It is not
    // entered in mapLoaded, and FreeLibrary returns before touching its count.
    if (!s.hProgram) {
        auto obj = std::make_shared<ModuleObject>();
        obj->strName = "tavk.exe";
        obj->pImage = s.pProgramImage;
        obj->nRefs = 1 << 30;
        s.hProgram = static_cast<HMODULE>(IssueHandle(HandleKind::Module, obj));
    }
    return s.hProgram;
}

// Null means the program's module, as on Windows. Takes the state lock when h is null, so call it
// without holding that lock.
HMODULE ResolveModule(HMODULE h)
{
    if (h)
        return h;
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return ProgramModuleLocked(s);
}

bool IsProgramFile(std::string_view name)
{
    const std::string lower = LowerAscii(name);
    const std::string self = LowerAscii(ModuleFileName());
    if (lower == self || (self.size() > 4 && lower == self.substr(0, self.size() - 4)))
        return true;
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const std::string& n : s.vProgramNames)
        if (LowerAscii(n) == lower)
            return true;
    return false;
}

// --- Version blocks -----------------------------------------------------------------------

struct VerNode {
    // p and value point into the block being read and own nothing, so that block must outlive the
    // node.
    const BYTE* p = nullptr;
    size_t len = 0;
    std::u16string key;
    WORD type = 0;
    const BYTE* value = nullptr;
    size_t valueBytes = 0;
    size_t valueChars = 0;
    size_t childStart = 0;
};

// Reads the node at p (a block already checked by CheckVersionBlock).
bool ReadNode(const BYTE* p, size_t avail, VerNode& n)
{
    if (avail < 6)
        return false;
    n.p = p;
    // A node starts with three little-endian words: its whole length, the value's length and the
    // type. A length under 6 would not even cover them, and rejecting it also keeps ForEachChild
    // moving forward.
    n.len = static_cast<size_t>(p[0] | p[1] << 8);
    if (n.len < 6 || n.len > avail)
        return false;
    n.valueChars = static_cast<size_t>(p[2] | p[3] << 8);
    n.type = static_cast<WORD>(p[4] | p[5] << 8);
    n.key.clear();
    size_t pos = 6;
    for (;;) {
        if (pos + 2 > n.len)
            return false;
        const char16_t c = static_cast<char16_t>(p[pos] | p[pos + 1] << 8);
        pos += 2;
        if (c == 0)
            break;
        n.key.push_back(c);
    }
    // Value and children start on 4-byte bounds counted from the node. The key "Translation" takes
    // 11 units and a zero, 24 bytes, so pos is 6 + 24 = 30 and becomes 32; a 4-byte value then
    // puts childStart at 36.
    pos = (pos + 3) & ~size_t(3);
    n.valueBytes = n.type == 1 ? n.valueChars * 2 : n.valueChars;
    // A value that does not fit leaves a node with its key but no value and no children, and the
    // read still succeeds so that siblings after it are reached.
    if (pos > n.len || n.valueBytes > n.len - pos) {
        n.valueBytes = 0;
        n.value = nullptr;
        n.childStart = n.len;
        return true;
    }
    n.value = p + pos;
    n.childStart = (pos + n.valueBytes + 3) & ~size_t(3);
    return true;
}

// Calls f for each direct child until f returns false or a child cannot be read. Each step rounds
// up to the next 4-byte bound: a child at 36 with length 33 ends at 69, so the next is read at 72.
template <class F> void ForEachChild(const VerNode& parent, F f)
{
    size_t pos = parent.childStart;
    while (pos + 6 <= parent.len) {
        VerNode child;
        if (!ReadNode(parent.p + pos, parent.len - pos, child))
            return;
        if (!f(child))
            return;
        pos = (pos + child.len + 3) & ~size_t(3);
    }
}

// Ignores case for A to Z, so a query for "080404b0" finds a table named "080404B0".
bool KeyEquals(const std::u16string& key, std::string_view ascii)
{
    if (key.size() != ascii.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char16_t a = key[i], b = static_cast<unsigned char>(ascii[i]);
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z')
            b = static_cast<char16_t>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// Every text of the string tables, in block order.
template <class F> void ForEachText(const VerNode& root, F f)
{
    // BuildVersionData writes the narrow texts in this order and VerQueryValue counts them in the
    // same order; change both walks together.
    ForEachChild(root, [&](const VerNode& sfi) {
        if (KeyEquals(sfi.key, "StringFileInfo"))
            ForEachChild(sfi, [&](const VerNode& table) {
                ForEachChild(table, [&](const VerNode& text) {
                    f(text);
                    return true;
                });
                return true;
            });
        return true;
    });
}

std::string NarrowText(const VerNode& text)
{
    std::u16string wide;
    // The null test comes first because valueChars may still hold a length that did not fit. Text
    // ends at the first zero, so the narrow copy never carries one inside.
    for (size_t i = 0; text.value && i < text.valueChars; ++i) {
        const char16_t c = static_cast<char16_t>(text.value[i * 2] | text.value[i * 2 + 1] << 8);
        if (c == 0)
            break;
        wide.push_back(c);
    }
    std::string out;
    if (wide.empty())
        return out;
    const int n = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

constexpr char kNarrowMark[4] = { 'Z', 'K', 'N', 'A' };

// The block as GetFileVersionInfo hands it out: the raw block, then the mark and every text
// in code page 936, so that VerQueryValue can answer narrow texts from the caller's buffer.
bool BuildVersionData(const std::string& fileName, std::vector<BYTE>& out, DWORD* error)
{
    const BYTE* raw = nullptr;
    DWORD rawSize = 0;
    std::shared_ptr<const PeImage> image;
    if (IsProgramFile(fileName)) {
        std::lock_guard<std::mutex> guard(State().lock);
        image = State().pProgramImage;
    } else {
        image = LoadPeFile(fileName.c_str(), error);
    }
    // A loader error is kept; the fallback covers the program file when no image was set. The
    // caller passes *error as 0.
    if (!image) {
        if (*error == 0)
            *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return false;
    }
    raw = image->VersionBlock(&rawSize);
    if (!raw) {
        *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return false;
    }
    const size_t len = static_cast<size_t>(raw[0] | (rawSize > 1 ? raw[1] << 8 : 0));
    if (rawSize < 6 || len > rawSize || !CheckVersionBlock(raw, len)) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    out.assign(raw, raw + len);
    // The mark goes on the next 4-byte bound, where VerQueryValue works it out again from the
    // block's own length: a block of 870 bytes is padded to 872, the mark fills 872 to 875 and the
    // texts start at 876.
    out.resize((len + 3) & ~size_t(3), 0);
    out.insert(out.end(), kNarrowMark, kNarrowMark + 4);
    VerNode root;
    // The nodes are read from raw and not from out, whose storage may move as the texts are
    // appended.
    ReadNode(raw, len, root);
    ForEachText(root, [&](const VerNode& text) {
        const std::string narrow = NarrowText(text);
        out.insert(out.end(), narrow.begin(), narrow.end());
        // An empty text still gets its zero, so the n-th string here stays the n-th text of the
        // block.
        out.push_back(0);
    });
    return true;
}

// The class library's string loads read the resource module.
BOOL LoadStringHook(UINT nID, CString& str)
{
    auto image = ModuleImage(AfxGetResourceHandle());
    const std::string* text = image ? image->String(nID) : nullptr;
    if (!text || text->empty())
        return FALSE;
    str = CString(text->data(), static_cast<int>(text->size()));
    return TRUE;
}

// GetModuleFileName of a module issued here: a data module's full path, a built-in module
// as if it lay in the program folder.
bool ResolveModuleName(HMODULE hModule, std::string& winPath)
{
    auto obj = Lookup(hModule);
    if (!obj)
        return false;
    ModuleState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (hModule == s.hProgram) {
            winPath = ModuleFileName();
            return true;
        }
    }
    if (obj->pBuiltin) {
        const std::string self = ModuleFileName();
        // Cuts the last component off the program's path and puts the built-in's name there:
        // C:\app\tavk.exe gives C:\app\codecvt.dll.
        winPath = self.substr(0, self.size() - std::string(LastComponent(self)).size()) + obj->pBuiltin->pszName;
        return true;
    }
    return FullWindowsPath(obj->strKey.c_str(), winPath);
}

const bool s_bHooks = [] {
    InstallModuleHooks();
    return true;
}();

} // namespace

void InstallModuleHooks()
{
    g_pfnLoadString = &LoadStringHook;
    SetModuleNameResolver(&ResolveModuleName);
}

// The pointer is kept, not a copy, so the module and its tables must stay alive from here on. A
// later entry with the same name wins over an earlier one in LoadLibrary.
void RegisterBuiltinModule(const BuiltinModule* module)
{
    if (!module || !module->pszName)
        return;
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.vBuiltins.push_back(module);
}

void HideBuiltinModule(const char* name, bool hidden)
{
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (hidden)
        s.setHidden.insert(LowerAscii(name));
    else
        s.setHidden.erase(LowerAscii(name));
}

bool SetProgramVersionImage(const void* data, size_t size)
{
    const BYTE* p = static_cast<const BYTE*>(data);
    std::shared_ptr<const PeImage> image = data ? PeImage::Parse(std::vector<BYTE>(p, p + size)) : nullptr;
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.pProgramImage = image;
    if (s.hProgram)
        if (auto obj = Lookup(s.hProgram)) {
            obj->pImage = image;
            // The map's keys are pointers taken from the old image, so its handles are released
            // and the map emptied before anything is looked up in the new one.
            for (auto& kv : obj->mapResources)
                ReleaseHandle(kv.second, HandleKind::Resource);
            obj->mapResources.clear();
        }
    return image != nullptr;
}

void AddProgramFileName(const char* name)
{
    if (!name || !*name)
        return;
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.vProgramNames.emplace_back(name);
}

void ClearProgramFileNames()
{
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.vProgramNames.clear();
}

std::shared_ptr<const PeImage> ModuleImage(HMODULE module)
{
    auto obj = Lookup(ResolveModule(module));
    return obj ? obj->pImage : nullptr;
}

} // namespace host

using namespace host;

HMODULE LoadLibrary(LPCSTR lpLibFileName)
{
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string name = LowerAscii(LastComponent(lpLibFileName));
    ModuleState& s = State();
    const BuiltinModule* builtin = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // There is no break, so the last match wins and a module registered later replaces one of
        // the same name, codecvt.dll included.
        for (const BuiltinModule* m : s.vBuiltins)
            if (LowerAscii(m->pszName) == name)
                builtin = m;
        if (builtin && s.setHidden.count(name)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        // A built-in is keyed by its bare name, so any folder in the path leads to the same
        // module; a file is keyed by the path exactly as passed, so two spellings give two
        // modules.
        const std::string key = builtin ? "builtin:" + name : std::string(lpLibFileName);
        auto it = s.mapLoaded.find(key);
        if (it != s.mapLoaded.end())
            if (auto obj = Lookup(it->second)) {
                ++obj->nRefs;
                return it->second;
            }
    }
    auto obj = std::make_shared<ModuleObject>();
    obj->strName = name;
    obj->pBuiltin = builtin;
    obj->strKey = builtin ? "builtin:" + name : std::string(lpLibFileName);
    if (!builtin) {
        DWORD error = 0;
        obj->pImage = LoadPeFile(lpLibFileName, &error);
        if (!obj->pImage) {
            SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_MOD_NOT_FOUND : error);
            return nullptr;
        }
    }
    std::lock_guard<std::mutex> guard(s.lock);
    // The lock was free while the file was being read, so another thread may have loaded the same
    // key. Its module then wins and the object built here is dropped.
    auto it = s.mapLoaded.find(obj->strKey);
    if (it != s.mapLoaded.end())
        if (auto other = Lookup(it->second)) {
            ++other->nRefs;
            return it->second;
        }
    HMODULE h = static_cast<HMODULE>(IssueHandle(HandleKind::Module, obj));
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    s.mapLoaded[obj->strKey] = h;
    return h;
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto obj = Lookup(hLibModule);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (hLibModule == s.hProgram)
        return TRUE;
    if (--obj->nRefs > 0)
        return TRUE;
    // The last reference is gone. Resource handles go with the module, and a resource setting that
    // names it is cleared so that AfxGetResourceHandle falls back to the program instead of a dead
    // handle.
    for (auto& kv : obj->mapResources)
        ReleaseHandle(kv.second, HandleKind::Resource);
    obj->mapResources.clear();
    s.mapLoaded.erase(obj->strKey);
    if (s.hResource == hLibModule)
        s.hResource = nullptr;
    ReleaseHandle(hLibModule, HandleKind::Module);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    auto obj = Lookup(hModule);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only built-ins export functions. A module read from a file, an ordinal or an unknown name
    // ends in ERROR_PROC_NOT_FOUND; names are compared with case.
    if (obj->pBuiltin && lpProcName && !IS_INTRESOURCE(lpProcName))
        for (size_t i = 0; i < obj->pBuiltin->nExports; ++i)
            if (std::strcmp(obj->pBuiltin->pExports[i].pszName, lpProcName) == 0)
                return obj->pBuiltin->pExports[i].pfn;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

HMODULE GetModuleHandle(LPCSTR lpModuleName)
{
    if (!lpModuleName)
        return ResolveModule(nullptr);
    const std::string name = LowerAscii(LastComponent(lpModuleName));
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Compares the last component alone and adds no reference. If files from two folders share a
    // name, the first in key order is returned.
    for (auto& kv : s.mapLoaded)
        if (auto obj = Lookup(kv.second))
            if (obj->strName == name)
                return kv.second;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HRSRC FindResourceEx(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage)
{
    if (!lpType || !lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto obj = Lookup(ResolveModule(hModule));
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!obj->pImage) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const PeResource* res = obj->pImage->Find(PeResId::FromArg(lpType), PeResId::FromArg(lpName), wLanguage);
    if (!res) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // One handle per resource: asking again returns the same HRSRC, which lives until FreeLibrary
    // drops the module or SetProgramVersionImage replaces the image.
    auto it = obj->mapResources.find(res);
    if (it != obj->mapResources.end())
        return it->second;
    auto ro = std::make_shared<ResourceObject>();
    ro->pImage = obj->pImage;
    ro->pRes = res;
    HRSRC h = static_cast<HRSRC>(IssueHandle(HandleKind::Resource, ro));
    if (h)
        obj->mapResources[res] = h;
    return h;
}

HRSRC FindResource(HMODULE hModule, LPCSTR lpName, LPCSTR lpType)
{
    // Name and type change places here: FindResourceEx takes the type first.
    return FindResourceEx(hModule, lpType, lpName, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo)
{
    (void)hModule;
    if (!LookupHandleAs<ResourceObject>(hResInfo, HandleKind::Resource)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<HGLOBAL>(hResInfo);
}

LPVOID LockResource(HGLOBAL hResData)
{
    auto ro = LookupHandleAs<ResourceObject>(hResData, HandleKind::Resource);
    if (!ro)
        return nullptr;
    return const_cast<BYTE*>(ro->pImage->Data(*ro->pRes));
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo)
{
    (void)hModule;
    auto ro = LookupHandleAs<ResourceObject>(hResInfo, HandleKind::Resource);
    if (!ro) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return ro->pRes->dwSize;
}

BOOL FreeResource(HGLOBAL hResData)
{
    (void)hResData;
    // Nothing to free: the handle belongs to the module's resource map.
    return FALSE;
}

int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = '\0';
    auto obj = Lookup(ResolveModule(hInstance));
    if (!obj || !obj->pImage) {
        SetLastError(obj ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::string* text = obj->pImage->String(uID);
    if (!text || text->empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    size_t n = std::min(text->size(), static_cast<size_t>(cchBufferMax - 1));
    // Never end inside a double-byte character.
    size_t safe = 0;
    // Steps over whole characters while they fit. Three double-byte characters and a buffer of 6
    // give n = 5; safe goes 0, 2, 4, and 4 + 2 is over 5, so 4 bytes and the zero are written and
    // 4 is returned.
    while (safe < n) {
        const size_t step = IsGbkLead(static_cast<unsigned char>((*text)[safe])) ? 2 : 1;
        if (safe + step > n)
            break;
        safe += step;
    }
    std::memcpy(lpBuffer, text->data(), safe);
    lpBuffer[safe] = '\0';
    return static_cast<int>(safe);
}

HINSTANCE AfxGetInstanceHandle() { return ResolveModule(nullptr); }

HINSTANCE AfxGetResourceHandle()
{
    ModuleState& s = State();
    {
        // The inner block drops the lock before ResolveModule takes it again; holding it across
        // that call would deadlock.
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.hResource)
            return s.hResource;
    }
    return ResolveModule(nullptr);
}

void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    ModuleState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.hResource = hInstResource;
}

DWORD GetFileVersionInfoSize(LPCSTR lptstrFilename, LPDWORD lpdwHandle)
{
    if (lpdwHandle)
        *lpdwHandle = 0;
    if (!lptstrFilename) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<BYTE> data;
    DWORD error = 0;
    // Builds the full block just to measure it, so the size covers the narrow texts and matches
    // what GetFileVersionInfo will copy.
    if (!BuildVersionData(lptstrFilename, data, &error)) {
        SetLastError(error);
        return 0;
    }
    return static_cast<DWORD>(data.size());
}

BOOL GetFileVersionInfo(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData)
{
    (void)dwHandle;
    if (!lptstrFilename || !lpData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<BYTE> data;
    DWORD error = 0;
    if (!BuildVersionData(lptstrFilename, data, &error)) {
        SetLastError(error);
        return FALSE;
    }
    // A cut copy would leave node lengths pointing past the caller's buffer.
    if (dwLen < data.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpData, data.data(), data.size());
    return TRUE;
}

BOOL VerQueryValue(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen)
{
    if (!pBlock || !lpSubBlock || !lplpBuffer)
        return FALSE;
    const BYTE* block = static_cast<const BYTE*>(pBlock);
    VerNode root;
    // There is no size argument, so the length comes from the block's first word. pBlock must be
    // the whole buffer filled by GetFileVersionInfo.
    const size_t len = static_cast<size_t>(block[0] | block[1] << 8);
    if (!ReadNode(block, len, root))
        return FALSE;
    // The path's components.
    std::vector<std::string> parts;
    std::string cur;
    // Empty components are dropped: a lone backslash gives no parts and asks for the fixed file
    // information, and a doubled separator changes nothing.
    for (const char* p = lpSubBlock; *p; ++p) {
        if (*p == '\\') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(*p);
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    if (parts.empty()) {
        if (root.valueBytes < sizeof(VS_FIXEDFILEINFO))
            return FALSE;
        *lplpBuffer = const_cast<BYTE*>(root.value);
        if (puLen)
            *puLen = static_cast<UINT>(root.valueBytes);
        return TRUE;
    }
    if (parts.size() == 3 && KeyEquals(std::u16string(u"StringFileInfo"), parts[0])) {
        // Texts come from the narrow copy after the block.
        const size_t narrowAt = ((len + 3) & ~size_t(3));
        if (std::memcmp(block + narrowAt, kNarrowMark, 4) != 0)
            return FALSE;
        // Counts every text, also those in tables that do not match, because the narrow copy holds
        // them all in one run. If the first table has 3 texts and the wanted one is the second of
        // the next table, foundAt is 4 and four strings are skipped below.
        size_t index = 0;
        bool found = false;
        size_t foundAt = 0;
        ForEachChild(root, [&](const VerNode& sfi) {
            if (!KeyEquals(sfi.key, "StringFileInfo"))
                return true;
            ForEachChild(sfi, [&](const VerNode& table) {
                const bool tableMatch = KeyEquals(table.key, parts[1]);
                ForEachChild(table, [&](const VerNode& text) {
                    if (!found && tableMatch && KeyEquals(text.key, parts[2])) {
                        found = true;
                        foundAt = index;
                    }
                    ++index;
                    return true;
                });
                return true;
            });
            return true;
        });
        if (!found)
            return FALSE;
        const char* p = reinterpret_cast<const char*>(block + narrowAt + 4);
        for (size_t i = 0; i < foundAt; ++i)
            p += std::strlen(p) + 1;
        *lplpBuffer = const_cast<char*>(p);
        if (puLen)
            *puLen = static_cast<UINT>(std::strlen(p) + 1);
        return TRUE;
    }
    // A binary value by path ("\VarFileInfo\Translation").
    VerNode node = root;
    // Goes down one level per component; the callback returns false at the first match to stop the
    // walk.
    for (const std::string& part : parts) {
        bool found = false;
        VerNode next;
        ForEachChild(node, [&](const VerNode& child) {
            if (KeyEquals(child.key, part)) {
                next = child;
                found = true;
                return false;
            }
            return true;
        });
        if (!found)
            return FALSE;
        node = next;
    }
    if (!node.value || node.valueBytes == 0)
        return FALSE;
    *lplpBuffer = const_cast<BYTE*>(node.value);
    if (puLen)
        *puLen = static_cast<UINT>(node.valueBytes);
    return TRUE;
}

namespace {

// What GetVersionEx reports until SetVersion changes it: Windows XP, 5.1 build 2600.
struct ReportedVersion {
    DWORD dwPlatformId = VER_PLATFORM_WIN32_NT;
    DWORD dwMajor = 5;
    DWORD dwMinor = 1;
    DWORD dwBuild = 2600;
};

std::mutex g_versionLock;
ReportedVersion g_version;

} // namespace

namespace host {

void SetVersion(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor, DWORD dwBuild)
{
    std::lock_guard<std::mutex> g(g_versionLock);
    g_version = ReportedVersion { dwPlatformId, dwMajor, dwMinor, dwBuild };
}

void ResetVersion()
{
    std::lock_guard<std::mutex> g(g_versionLock);
    g_version = ReportedVersion {};
}

} // namespace host

BOOL GetVersionEx(LPOSVERSIONINFO lpVersionInformation)
{
    if (!lpVersionInformation || lpVersionInformation->dwOSVersionInfoSize < sizeof(OSVERSIONINFO)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    ReportedVersion v;
    {
        // Copied in one go, so that a SetVersion on another thread cannot mix two versions in one
        // answer.
        std::lock_guard<std::mutex> g(g_versionLock);
        v = g_version;
    }
    lpVersionInformation->dwMajorVersion = v.dwMajor;
    lpVersionInformation->dwMinorVersion = v.dwMinor;
    lpVersionInformation->dwBuildNumber = v.dwBuild;
    lpVersionInformation->dwPlatformId = v.dwPlatformId;
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof(lpVersionInformation->szCSDVersion));
    // The service pack text belongs to XP alone.
    if (v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajor == 5 && v.dwMinor == 1)
        std::strcpy(lpVersionInformation->szCSDVersion, "Service Pack 3");
    return TRUE;
}
