// GDI object handles, stock objects, and the class library's CGdiObject.
// Every handle carries its kind, so a deleted or wrong-kind handle fails without touching freed memory.
#pragma once

#include "host/base/colour.h"
#include "host/base/geometry.h"
#include "host/base/runtime.h"
#include "host/base/types.h"

struct HDC__;
typedef HDC__* HDC;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HPEN__;
typedef HPEN__* HPEN;
struct HFONT__;
typedef HFONT__* HFONT;
struct HRGN__;
typedef HRGN__* HRGN;
struct HPALETTE__;
typedef HPALETTE__* HPALETTE;
typedef void* HGDIOBJ;

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

HGDIOBJ GetStockObject(int object);
// FALSE for a stale or foreign handle and for a second delete; stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);
// Bytes written (or needed when out is null); 0 for a handle that is not a live GDI object.
int GetObject(HGDIOBJ object, int size, LPVOID out);
DWORD GetObjectType(HGDIOBJ object);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    HGDIOBJ m_hObject = nullptr;

    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const;
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, LPVOID out) const { return ::GetObject(m_hObject, size, out); }
    UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
    BOOL CreateStockObject(int index);

    // A wrapper that does not own the handle, kept until DeleteTempMap.
    static CGdiObject* FromHandle(HGDIOBJ object);
    static void DeleteTempMap();
};

namespace host::gdi {
// A per-thread map of non-owning wrappers, as the class library keeps for FromHandle;
// one wrapper per handle and wrapper class.
CGdiObject* TempWrapper(HGDIOBJ object, CGdiObject* (*make)());
template <class T> T* TempWrapperOf(HGDIOBJ object)
{
    return static_cast<T*>(TempWrapper(object, []() -> CGdiObject* { return new T(); }));
}
} // namespace host::gdi
