// The entry point that the resource-library fuzzer drives, shared by the libFuzzer target and
// the smoke run in the unit tests: the bytes as a library file beside a product of its own name,
// read as the program reads its resource library: the start-up check (file type, version block,
// translation, internal name, against the same bytes as the program's own block), then every
// resource the image holds by kind: string tables, dialog templates, icons, cursors, bitmaps,
// accelerator tables and the link cursor's custom resource. The program's own block is cleared
// afterwards.
#pragma once

#include "host/base/types.h"
#include "host/sys/module.h"
#include "host/sys/path.h"
#include "host/sys/pe.h"
#include "host/user/accel.h"
#include "host/user/dialog.h"
#include "host/user/icon.h"
#include "host/user/input.h"
#include "host/user/menu.h"
#include "platform/ResourceCheck.h"
#include "skin/ZKBitmap.h"

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace reslib_fuzz {

inline std::string Folder() { return "/tmp/tavk_fuzz_res_" + std::to_string(getpid()); }

inline void Run(const uint8_t* data, size_t size)
{
    mkdir(Folder().c_str(), 0700);
    // The check's boxes answered by nobody; the library found in the fuzzer's folder.
    SetResourceCheckBox([](LPCSTR) {});
    SetProfilePathReader([](LPCSTR) { return CString(host::ToWindowsPath(Folder()).c_str()); });
    const std::string path = Folder() + "/FZ_Res.dll";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The start-up check, with the same bytes as the program's own version block.
    host::SetProgramVersionImage(data, size);
    const HMODULE before = AfxGetResourceHandle();
    CheckResourceDll("FZ");
    if (AfxGetResourceHandle() != before) {
        FreeLibrary(AfxGetResourceHandle());
        AfxSetResourceHandle(before);
    }

    HMODULE lib = LoadLibrary(host::ToWindowsPath(path).c_str());
    std::shared_ptr<host::PeImage> image = host::LoadPeFile(host::ToWindowsPath(path).c_str());
    if (lib && image) {
        char text[512];
        int kinds = 0;
        for (const host::PeResource& r : image->Resources()) {
            if (++kinds > 256 || r.type.bIsName != r.name.bIsName)
                break;
            const WORD type = r.type.bIsName ? 0 : r.type.wId;
            const LPCSTR name = r.name.bIsName ? nullptr : MAKEINTRESOURCE(r.name.wId);
            if (!name)
                continue;
            if (type == 6) { // a string block: its sixteen ids
                for (UINT id = (r.name.wId - 1u) * 16; id < r.name.wId * 16u; ++id)
                    LoadString(lib, id, text, sizeof text);
            } else if (type == 5) {
                HRSRC res = FindResource(lib, name, RT_DIALOG);
                HGLOBAL h = res ? LoadResource(lib, res) : nullptr;
                host::user::DialogTemplate dlg;
                if (h)
                    host::user::ParseDialogTemplate(
                        static_cast<const BYTE*>(LockResource(h)), SizeofResource(lib, res), &dlg);
            } else if (type == 14) {
                if (HICON icon = LoadIcon(lib, name))
                    DestroyIcon(icon);
            } else if (type == 12) {
                LoadCursor(lib, name);
            } else if (type == 2) {
                if (HBITMAP bmp = LoadResourceImageById(lib, r.name.wId, 0))
                    DeleteObject(bmp);
            } else if (type == 9) {
                if (HACCEL keys = LoadAccelerators(lib, name))
                    DestroyAcceleratorTable(keys);
            } else if (type == 4) {
                if (HMENU menu = LoadMenu(lib, name))
                    DestroyMenu(menu);
            }
        }
        // The link cursor: 32 x 32, XOR then AND mask.
        HRSRC res = FindResource(lib, MAKEINTRESOURCE(29710), "HANDCURSOR");
        HGLOBAL h = res ? LoadResource(lib, res) : nullptr;
        if (h && SizeofResource(lib, res) >= 256) {
            const BYTE* bits = static_cast<const BYTE*>(LockResource(h));
            if (HCURSOR c = CreateCursor(nullptr, 6, 0, 32, 32, bits + 128, bits))
                DestroyCursor(c);
        }
    }
    if (lib)
        FreeLibrary(lib);
    std::remove(path.c_str());
    SetResourceCheckBox(nullptr);
    SetProfilePathReader(nullptr);
    host::SetProgramVersionImage(nullptr, 0);
}

// The built resource libraries, when the caller has them (a library is not made here).
inline std::vector<std::string> Seeds(const std::vector<std::string>& files)
{
    std::vector<std::string> out;
    for (const std::string& file : files) {
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f)
            continue;
        std::string bytes;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.append(buf, n);
        std::fclose(f);
        out.push_back(bytes);
    }
    // A header alone, so that a corpus is never empty.
    out.push_back(std::string("MZ") + std::string(62, '\0'));
    return out;
}

} // namespace reslib_fuzz
