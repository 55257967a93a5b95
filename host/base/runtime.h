#pragma once
// Run-time class records: a class's name, size and base, and for some a way to make one by its
// record, as the class library keeps them for every class declared dynamic.

#include "host/base/types.h"

class CObject;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF: not serialised
    CObject* (*m_pfnCreateObject)(); // null: no creation by record
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class, or null for a class without dynamic creation.
    CObject* CreateObject() const;
    // TRUE when this record is pBase or one of its bases is.
    BOOL IsDerivedFrom(const CRuntimeClass* pBase) const;
};

class CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

// In a class's body; leaves what follows public.
#define DECLARE_DYNAMIC(class_name)                                                                                    \
public:                                                                                                                \
    static const CRuntimeClass class##class_name;                                                                      \
    CRuntimeClass* GetRuntimeClass() const override;

// The record makes the object with the class's default constructor.
#define DECLARE_DYNCREATE(class_name) DECLARE_DYNAMIC(class_name)

// In one source file each.
#define IMPLEMENT_RUNTIMECLASS(class_name, base_name, schema, pfnNew)                                                  \
    const CRuntimeClass class_name::class##class_name                                                                  \
        = { #class_name, static_cast<int>(sizeof(class_name)), schema, pfnNew, RUNTIME_CLASS(base_name) };             \
    CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_name) IMPLEMENT_RUNTIMECLASS(class_name, base_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                                                                     \
    IMPLEMENT_RUNTIMECLASS(class_name, base_name, 0xFFFF, []() -> CObject* { return new class_name; })
