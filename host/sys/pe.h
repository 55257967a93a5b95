// A bounds-checked reader of the resources of a PE image (resource-only libraries and
// version-only images). Nothing of the image is ever run; every offset and count read from
// the file is checked against the file before it is followed.
#pragma once

#include "host/base/types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A resource type or name: an integer id or a text name (kept upper-case, as names compare
// without regard to ASCII case).
struct PeResId {
    bool bIsName = false;
    WORD wId = 0;
    std::u16string strName;

    static PeResId Id(WORD id) { return PeResId { false, id, {} }; }
    static PeResId Name(std::u16string_view name);
    // From a Windows-style argument: an integer resource, "#123", or a name in code page 936.
    static PeResId FromArg(const char* arg);
    bool operator==(const PeResId& other) const;
};

struct PeResource {
    PeResId type;
    PeResId name;
    WORD wLang = 0;
    DWORD dwOffset = 0; // into the image bytes
    DWORD dwSize = 0;
    // String tables only: the block's 16 texts, converted to code page 936 at load.
    std::vector<std::string> vStrings;
};

class PeImage {
public:
    // Parses a whole file image. Null, with the reason in *error when given, for anything that
    // is not a well-formed PE image with a readable resource tree.
    static std::shared_ptr<PeImage> Parse(std::vector<BYTE> bytes, std::string* error = nullptr);

    // The resource of that type and name. lang 0 takes the first present; a missing language
    // falls back to a neutral one, then to the first present.
    const PeResource* Find(const PeResId& type, const PeResId& name, WORD lang) const;
    // The text of a string id (code page 936), null when the table or the entry is missing.
    const std::string* String(UINT id, WORD lang = 0) const;
    // The bytes of a resource.
    const BYTE* Data(const PeResource& res) const { return m_vBytes.data() + res.dwOffset; }
    // The version block (VS_VERSIONINFO), or null with size 0.
    const BYTE* VersionBlock(DWORD* size) const;

    const std::vector<PeResource>& Resources() const { return m_vResources; }

private:
    std::vector<BYTE> m_vBytes;
    std::vector<PeResource> m_vResources;

    friend class PeParser;
};

// Reads a whole file (Windows path form) and parses it; null when it is missing or not an image.
// *lastError gets ERROR_FILE_NOT_FOUND or ERROR_BAD_EXE_FORMAT.
std::shared_ptr<PeImage> LoadPeFile(const char* path, DWORD* lastError = nullptr);

// VS_VERSIONINFO walking: each node is {u16 length; u16 value length; u16 type; key; value; children}.
// Checks that every node of the block lies inside it; false for a malformed block.
bool CheckVersionBlock(const BYTE* block, size_t size);

// One item of a menu template: its flags as the template gives them (MF_GRAYED 0x1, MF_DISABLED
// 0x2, MF_CHECKED 0x8, MF_POPUP 0x10; MF_SEPARATOR 0x800 for an item of id 0 without a text),
// its id, its text in code page 936 and, for a popup, its own items.
struct PeMenuItem {
    UINT nFlags = 0;
    WORD wId = 0;
    std::string strText;
    std::vector<PeMenuItem> vItems;
};

// Reads a menu template (RT_MENU, version 0) of size bytes into its top-level items; false for
// anything cut or malformed, a popup without items, or popups nested more than 8 deep.
bool ParseMenuTemplate(const BYTE* data, size_t size, std::vector<PeMenuItem>* out);

} // namespace host
