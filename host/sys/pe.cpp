/*
 * Turns the bytes of a PE file into a PeImage with a flat list of resources, and checks or reads
 * two of the formats that resources hold. LoadPeFile reads the file, PeImage::Parse takes over the
 * bytes, and PeParser walks the headers and the resource tree to fill the list. Find, String and
 * VersionBlock then search that list without parsing again. Resource offsets refer to the image's
 * own bytes, so these must not change afterwards. CheckVersionBlock and ParseMenuTemplate need no
 * image, just a pointer and a size.
 */
#include "host/sys/pe.h"

#include "host/base/codepage.h"
#include "host/base/error.h"
#include "host/sys/crt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr WORD kRtString = 6;
constexpr WORD kRtVersion = 16;
// More entries than any resource library of ours holds by far; a larger count is garbage.
constexpr size_t kMaxEntries = 1u << 16;
// The largest file read as an image.
constexpr long kMaxFileSize = 64L << 20;

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// The low ten bits hold the primary language and the upper six the sublanguage, so 0x0400 is
// neutral too.
bool IsNeutral(WORD lang) { return (lang & 0x3FF) == 0; }

// A resource's UTF-16 text in code page 936.
std::string ToCodePage936(const std::u16string& wide)
{
    std::string gbk;
    const int len = static_cast<int>(wide.size());
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // and a zero inside the text does not end it.
    const int n = len > 0 ? WideCharToMultiByte(936, 0, wide.data(), len, nullptr, 0, nullptr, nullptr) : 0;
    if (n > 0) {
        gbk.resize(static_cast<size_t>(n));
        WideCharToMultiByte(936, 0, wide.data(), len, gbk.data(), n, nullptr, nullptr);
    }
    return gbk;
}

} // namespace

// Names are stored in upper case, which lets operator== compare them exactly and still ignore
// ASCII case. A name id built another way would not match.
PeResId PeResId::Name(std::u16string_view name)
{
    PeResId r;
    r.bIsName = true;
    r.strName.reserve(name.size());
    for (char16_t c : name)
        r.strName.push_back(UpperAscii(c));
    return r;
}

PeResId PeResId::FromArg(const char* arg)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(arg);
    // Must come before the argument is read as text: a value this small is a number from
    // MAKEINTRESOURCE, not an address. Null becomes id 0.
    if (v <= 0xFFFF)
        return Id(static_cast<WORD>(v));
    if (arg[0] == '#') {
        unsigned long n = 0;
        const char* p = arg + 1;
        // Stopping once n passes 0xFFFF prevents overflow on long digit runs. "#12" gives id 12,
        // while "#", "#12a" and "#65536" fall through and are taken as names.
        for (; *p >= '0' && *p <= '9' && n <= 0xFFFF; ++p)
            n = n * 10 + static_cast<unsigned long>(*p - '0');
        if (*p == '\0' && p != arg + 1 && n <= 0xFFFF)
            return Id(static_cast<WORD>(n));
    }
    int n = MultiByteToWideChar(936, 0, arg, -1, nullptr, 0);
    std::u16string wide(n > 0 ? static_cast<size_t>(n) : 0, u'\0');
    if (n > 0)
        MultiByteToWideChar(936, 0, arg, -1, wide.data(), n);
    // With a length of -1 the conversion counts the terminator, which must not become part of the
    // name.
    if (!wide.empty())
        wide.pop_back();
    return Name(wide);
}

bool PeResId::operator==(const PeResId& other) const
{
    return bIsName == other.bIsName && (bIsName ? strName == other.strName : wId == other.wId);
}

// Reads the headers and the resource tree into a PeImage.
class PeParser {
public:
    // Keeps a reference to the image's bytes, so they have to be in place before parsing and the
    // image must outlive the parser.
    PeParser(PeImage& image, std::string& error)
        : m_image(image)
        , m_bytes(image.m_vBytes)
        , m_error(error)
    {
    }

    // Checks each header before reading it, since U16 and U32 do no checks of their own. An image
    // without resources succeeds with an empty list; false means damaged or unknown input, with
    // the reason in m_error.
    bool Run()
    {
        if (!Need(0, 64) || m_bytes[0] != 'M' || m_bytes[1] != 'Z')
            return Fail("no MZ header");
        const DWORD pe = U32(0x3C);
        // The 24 bytes are the signature (4) and the file header (20), which covers the reads at
        // coff + 2 and coff + 16.
        if (!Need(pe, 24) || std::memcmp(&m_bytes[pe], "PE\0\0", 4) != 0)
            return Fail("no PE signature");
        const DWORD coff = pe + 4;
        const WORD sections = U16(coff + 2);
        const WORD optSize = U16(coff + 16);
        const DWORD opt = coff + 20;
        if (!Need(opt, optSize) || optSize < 2)
            return Fail("optional header outside the file");
        const WORD magic = U16(opt);
        DWORD dirCountAt, dirsAt;
        // 0x10B is the 32-bit format and 0x20B the 64-bit one, whose wider fields move the data
        // directories 16 bytes further on.
        if (magic == 0x10B) {
            dirCountAt = 92;
            dirsAt = 96;
        } else if (magic == 0x20B) {
            dirCountAt = 108;
            dirsAt = 112;
        } else {
            return Fail("unknown optional header");
        }
        if (optSize < dirCountAt + 4)
            return Fail("short optional header");
        const DWORD dirCount = U32(opt + dirCountAt);
        m_secTable = opt + optSize;
        m_nSections = sections;
        if (!Need(m_secTable, static_cast<size_t>(sections) * 40))
            return Fail("section table outside the file");
        // A cut file still names its sections' full sizes.
        for (WORD i = 0; i < sections; ++i) {
            const DWORD s = m_secTable + i * 40u;
            // Added in 64 bits, because the sum of two DWORDs from the file could wrap round and
            // look small.
            const uint64_t end = static_cast<uint64_t>(U32(s + 20)) + U32(s + 16);
            if (end > m_bytes.size())
                return Fail("section data outside the file");
        }
        // Resources are the third data directory. At 8 bytes each, its entry starts 16 bytes into
        // the table, and the table must reach 24 bytes.
        if (dirCount < 3 || optSize < dirsAt + 3 * 8)
            return true; // no resource directory: an image without resources
        const DWORD rva = U32(opt + dirsAt + 16);
        const DWORD size = U32(opt + dirsAt + 20);
        if (rva == 0 || size == 0)
            return true;
        DWORD avail = 0;
        if (!RvaToOffset(rva, &m_resBase, &avail))
            return Fail("resource directory outside every section");
        // The limit for the tree is what remains of the section's raw data. The directory's own
        // size field is only tested for zero.
        m_resSize = avail;
        return ReadTypes();
    }

private:
    PeImage& m_image;
    const std::vector<BYTE>& m_bytes;
    std::string& m_error;
    DWORD m_secTable = 0;
    WORD m_nSections = 0;
    DWORD m_resBase = 0;
    DWORD m_resSize = 0;

    bool Fail(const char* why)
    {
        m_error = why;
        return false;
    }
    // Written as a subtraction after the first test, because off + len could overflow.
    bool Need(size_t off, size_t len) const { return off <= m_bytes.size() && len <= m_bytes.size() - off; }
    // U16 and U32 put little-endian values together byte by byte, so alignment does not matter.
    // The caller must have checked the range.
    WORD U16(size_t off) const { return static_cast<WORD>(m_bytes[off] | m_bytes[off + 1] << 8); }
    DWORD U32(size_t off) const
    {
        return static_cast<DWORD>(m_bytes[off]) | static_cast<DWORD>(m_bytes[off + 1]) << 8
            | static_cast<DWORD>(m_bytes[off + 2]) << 16 | static_cast<DWORD>(m_bytes[off + 3]) << 24;
    }

    // The file offset of an RVA and how many bytes of its section's raw data follow it.
    bool RvaToOffset(DWORD rva, DWORD* off, DWORD* avail) const
    {
        // Only raw data counts, so an address in a section's zero-filled tail is not found. For a
        // section at 0x3000 with 0x200 raw bytes at file offset 0x800, RVA 0x3010 gives offset
        // 0x810 with 0x1F0 bytes left.
        for (WORD i = 0; i < m_nSections; ++i) {
            const DWORD s = m_secTable + i * 40u;
            const DWORD va = U32(s + 12);
            const DWORD rawSize = U32(s + 16);
            const DWORD raw = U32(s + 20);
            if (rva < va || rva - va >= rawSize)
                continue;
            const uint64_t at = static_cast<uint64_t>(raw) + (rva - va);
            if (at >= m_bytes.size())
                return false;
            const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(raw) + rawSize, m_bytes.size());
            *off = static_cast<DWORD>(at);
            *avail = static_cast<DWORD>(end - at);
            return true;
        }
        return false;
    }

    // A directory at an offset inside the resource section: its entries' offsets.
    bool Directory(DWORD rel, std::vector<DWORD>& entries) const
    {
        if (rel > m_resSize || m_resSize - rel < 16)
            return false;
        const DWORD at = m_resBase + rel;
        // Named entries come first and numbered ones follow in the same array, so the two counts
        // are added.
        const size_t count = static_cast<size_t>(U16(at + 12)) + U16(at + 14);
        // Dividing the space left avoids a product that could overflow. With 40 bytes from rel on,
        // 24 follow the header, which is room for 3 entries.
        if (count > kMaxEntries || (m_resSize - rel - 16) / 8 < count)
            return false;
        entries.clear();
        for (size_t i = 0; i < count; ++i)
            entries.push_back(at + 16 + static_cast<DWORD>(i) * 8);
        return true;
    }

    bool EntryId(DWORD entry, PeResId& id) const
    {
        const DWORD name = U32(entry);
        // A set high bit marks the offset of a counted UTF-16 name; a clear one marks a numeric
        // id, which must fit a WORD.
        if (!(name & 0x80000000u)) {
            if (name > 0xFFFF)
                return false;
            id = PeResId::Id(static_cast<WORD>(name));
            return true;
        }
        const DWORD rel = name & 0x7FFFFFFFu;
        if (rel > m_resSize || m_resSize - rel < 2)
            return false;
        const WORD len = U16(m_resBase + rel);
        // The length counts UTF-16 units, not bytes.
        if ((m_resSize - rel - 2) / 2 < len)
            return false;
        std::u16string text;
        for (WORD i = 0; i < len; ++i)
            text.push_back(static_cast<char16_t>(U16(m_resBase + rel + 2 + i * 2u)));
        id = PeResId::Name(text);
        return true;
    }

    // Entry offset to a subdirectory (wantDir) or a data entry, relative to the section.
    bool EntryTarget(DWORD entry, bool wantDir, DWORD* rel) const
    {
        const DWORD v = U32(entry + 4);
        // An entry of the wrong kind is refused, so the tree is exactly three levels deep and
        // cannot loop. The offset itself is not checked here; Directory or the caller does that.
        if (static_cast<bool>(v & 0x80000000u) != wantDir)
            return false;
        *rel = v & 0x7FFFFFFFu;
        return true;
    }

    // Walks types, names and languages and adds one PeResource for each language entry. A failure
    // can leave the list half filled, which does no harm because PeImage::Parse then drops the
    // whole image.
    bool ReadTypes()
    {
        std::vector<DWORD> types, names, langs;
        if (!Directory(0, types))
            return Fail("bad type directory");
        for (DWORD t : types) {
            PeResource res;
            DWORD rel;
            // Offset 0 is the type directory itself, so an entry pointing there is refused.
            if (!EntryId(t, res.type) || !EntryTarget(t, true, &rel) || rel == 0 || !Directory(rel, names))
                return Fail("bad type entry");
            for (DWORD n : names) {
                if (!EntryId(n, res.name) || !EntryTarget(n, true, &rel) || rel == 0 || !Directory(rel, langs))
                    return Fail("bad name entry");
                for (DWORD l : langs) {
                    const DWORD lang = U32(l);
                    if ((lang & 0x80000000u) || lang > 0xFFFF || !EntryTarget(l, false, &rel))
                        return Fail("bad language entry");
                    if (rel > m_resSize || m_resSize - rel < 16)
                        return Fail("data entry outside the resources");
                    const DWORD rva = U32(m_resBase + rel);
                    const DWORD size = U32(m_resBase + rel + 4);
                    DWORD off = 0, avail = 0;
                    // Unlike the offsets in the tree, this address is relative to the image, so it
                    // goes through the section table again. Empty data skips the check and keeps
                    // offset 0.
                    if (size != 0 && (!RvaToOffset(rva, &off, &avail) || avail < size))
                        return Fail("resource data outside the file");
                    // Entries may share subdirectories, so a small file could otherwise list a
                    // huge number of resources.
                    if (m_image.m_vResources.size() >= kMaxEntries)
                        return Fail("too many resources");
                    res.wLang = static_cast<WORD>(lang);
                    res.dwOffset = off;
                    res.dwSize = size;
                    // One PeResource is reused for the whole walk, so texts from the previous
                    // entry have to be cleared.
                    res.vStrings.clear();
                    if (!res.type.bIsName && res.type.wId == kRtString && !StringBlock(res))
                        return Fail("bad string table");
                    m_image.m_vResources.push_back(res);
                }
            }
        }
        return true;
    }

    // A string block is 16 counted UTF-16 texts.
    bool StringBlock(PeResource& res) const
    {
        DWORD pos = 0;
        for (int i = 0; i < 16; ++i) {
            // Ending exactly after at least one text is accepted and padded. An empty block, or
            // one with a single byte left over, is refused.
            if (pos > res.dwSize || res.dwSize - pos < 2)
                return i > 0 && pos == res.dwSize ? PadStrings(res) : false;
            const WORD len = U16(res.dwOffset + pos);
            pos += 2;
            if ((res.dwSize - pos) / 2 < len)
                return false;
            std::u16string wide;
            for (WORD k = 0; k < len; ++k)
                wide.push_back(static_cast<char16_t>(U16(res.dwOffset + pos + k * 2u)));
            res.vStrings.push_back(ToCodePage936(wide));
            pos += len * 2u;
        }
        return true;
    }

    // A block that ends early holds empty texts for the rest.
    static bool PadStrings(PeResource& res)
    {
        res.vStrings.resize(16);
        return true;
    }
};

std::shared_ptr<PeImage> PeImage::Parse(std::vector<BYTE> bytes, std::string* error)
{
    auto image = std::make_shared<PeImage>();
    // The bytes move in before the parser is made, because it reads them through the image.
    image->m_vBytes = std::move(bytes);
    std::string why;
    PeParser parser(*image, why);
    if (!parser.Run()) {
        if (error)
            *error = why;
        return nullptr;
    }
    return image;
}

// Language 0 takes the first match in file order. Otherwise an exact language wins, then the first
// neutral entry, then the first of any language: with 0x0409 and 0 present, asking for 0x0804
// gives the neutral one. The pointer refers into the image's list and is valid only as long as the
// image.
const PeResource* PeImage::Find(const PeResId& type, const PeResId& name, WORD lang) const
{
    const PeResource* first = nullptr;
    const PeResource* neutral = nullptr;
    for (const PeResource& r : m_vResources) {
        if (!(r.type == type) || !(r.name == name))
            continue;
        if (lang == 0 || r.wLang == lang)
            return &r;
        if (!first)
            first = &r;
        if (!neutral && IsNeutral(r.wLang))
            neutral = &r;
    }
    return neutral ? neutral : first;
}

const std::string* PeImage::String(UINT id, WORD lang) const
{
    if (id > 0xFFFF)
        return nullptr;
    // Strings are stored in blocks of 16, numbered from 1. Id 100 is in block 7 (100 / 16 + 1) at
    // index 4. A slot without text gives an empty string, not null.
    const PeResource* r = Find(PeResId::Id(kRtString), PeResId::Id(static_cast<WORD>((id >> 4) + 1)), lang);
    if (!r || r->vStrings.size() != 16)
        return nullptr;
    return &r->vStrings[id & 15];
}

const BYTE* PeImage::VersionBlock(DWORD* size) const
{
    // Takes the first version resource that has data, whatever its name or language.
    for (const PeResource& r : m_vResources) {
        if (!r.type.bIsName && r.type.wId == kRtVersion && r.dwSize > 0) {
            *size = r.dwSize;
            return Data(r);
        }
    }
    *size = 0;
    return nullptr;
}

// A file that does not open gives ERROR_FILE_NOT_FOUND; a failed read, an oversized file or a
// parse error gives ERROR_BAD_EXE_FORMAT. On success lastError is not written.
std::shared_ptr<PeImage> LoadPeFile(const char* path, DWORD* lastError)
{
    auto fail = [&](DWORD e) {
        if (lastError)
            *lastError = e;
        return std::shared_ptr<PeImage>();
    };
    FILE* f = path ? WinFopen(path, "rb") : nullptr;
    if (!f)
        return fail(ERROR_FILE_NOT_FOUND);
    std::vector<BYTE> bytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    // The size is checked before the buffer is allocated. An empty file passes and is then refused
    // by the parser for lack of a header.
    ok = ok && size >= 0 && size <= kMaxFileSize && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok)
        return fail(ERROR_BAD_EXE_FORMAT);
    auto image = PeImage::Parse(std::move(bytes));
    if (!image)
        return fail(ERROR_BAD_EXE_FORMAT);
    return image;
}

namespace {

// Checks one node and, by recursion, its children: three words (length, value length, type), a
// key, the value, then child nodes, each part aligned to 4. The depth limit bounds the recursion
// on nested input.
bool CheckNode(const BYTE* p, size_t size, int depth)
{
    if (size < 6 || depth > 8)
        return false;
    const size_t len = static_cast<size_t>(p[0] | p[1] << 8);
    if (len < 6 || len > size)
        return false;
    // The key: UTF-16 up to a terminator, then padding to 4.
    size_t pos = 6;
    for (;;) {
        if (pos + 2 > len)
            return false;
        const bool end = p[pos] == 0 && p[pos + 1] == 0;
        pos += 2;
        if (end)
            break;
    }
    pos = (pos + 3) & ~size_t(3);
    const size_t valueLen = static_cast<size_t>(p[2] | p[3] << 8);
    const size_t type = static_cast<size_t>(p[4] | p[5] << 8);
    // A node of type 1 holds text and counts its value in UTF-16 units; others count bytes.
    const size_t valueBytes = type == 1 ? valueLen * 2 : valueLen;
    // A node without a value may end before the padding of its key. With a one-letter key it is 10
    // bytes long while pos is already 12, and that is accepted.
    if (pos > len || valueBytes > len - pos)
        return pos >= len && valueBytes == 0;
    pos = (pos + valueBytes + 3) & ~size_t(3);
    while (pos < len) {
        if (pos + 6 > len || !CheckNode(p + pos, len - pos, depth + 1))
            return false;
        // CheckNode has just proved this length to be at least 6, so the loop moves forward each
        // time.
        const size_t child = static_cast<size_t>(p[pos] | p[pos + 1] << 8);
        pos = (pos + child + 3) & ~size_t(3);
    }
    return true;
}

} // namespace

// The root's own length may be smaller than size; bytes after it are not looked at.
bool CheckVersionBlock(const BYTE* block, size_t size) { return block && CheckNode(block, size, 0); }

namespace {

constexpr WORD kMenuPopup = 0x10;
constexpr WORD kMenuEnd = 0x80;
constexpr UINT kMenuSeparator = 0x800;
constexpr size_t kMaxMenuItems = 1024;

struct MenuReader {
    const BYTE* p;
    size_t size;
    size_t pos;
    size_t items;

    bool Word(WORD* w)
    {
        // Relies on pos never exceeding size, or the unsigned difference would wrap.
        // ParseMenuTemplate sets it up that way and Word only advances after this test.
        if (size - pos < 2)
            return false;
        *w = static_cast<WORD>(p[pos] | p[pos + 1] << 8);
        pos += 2;
        return true;
    }
    bool Text(std::string* out)
    {
        std::u16string wide;
        for (WORD c = 0;;) {
            if (!Word(&c))
                return false;
            if (!c)
                break;
            wide.push_back(static_cast<char16_t>(c));
        }
        *out = ToCodePage936(wide);
        return true;
    }
    // The items of one level, up to the one marked as the last.
    bool Level(int depth, std::vector<PeMenuItem>* out)
    {
        if (depth > 8)
            return false;
        for (;;) {
            WORD option = 0;
            PeMenuItem item;
            // A popup item has no id word, so its text follows the option directly. The item count
            // covers all levels together, which limits the total for the whole menu.
            if (++items > kMaxMenuItems || !Word(&option) || (!(option & kMenuPopup) && !Word(&item.wId))
                || !Text(&item.strText))
                return false;
            item.nFlags = option & ~kMenuEnd;
            // Separators have no flag of their own in the data; a plain item with id 0 and no text
            // is one.
            if (!(option & kMenuPopup) && item.wId == 0 && item.strText.empty())
                item.nFlags |= kMenuSeparator;
            // A popup's items follow its text at once, so they must be read before the end mark of
            // this item is acted on.
            if ((option & kMenuPopup) && !Level(depth + 1, &item.vItems))
                return false;
            out->push_back(std::move(item));
            if (option & kMenuEnd)
                return true;
        }
    }
};

} // namespace

bool ParseMenuTemplate(const BYTE* data, size_t size, std::vector<PeMenuItem>* out)
{
    if (!data || !out || size < 4)
        return false;
    const WORD version = static_cast<WORD>(data[0] | data[1] << 8);
    const WORD header = static_cast<WORD>(data[2] | data[3] << 8);
    if (version != 0 || header > size - 4)
        return false;
    // The header word gives the number of extra bytes between the first 4 bytes and the first
    // item. The check above keeps this start within the data.
    MenuReader r { data, size, 4u + header, 0 };
    std::vector<PeMenuItem> items;
    if (!r.Level(0, &items))
        return false;
    *out = std::move(items);
    return true;
}

} // namespace host
