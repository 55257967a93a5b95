/*
 * Answers questions of class ancestry by following the base pointers that link the class records,
 * up to the null base of CObject's own.
 */
#include "host/base/runtime.h"

const CRuntimeClass CObject::classCObject = { "CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr };

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    // The virtual call yields the object's actual class, whatever pointer type is used.
    const CRuntimeClass* own = GetRuntimeClass();
    return own && own->IsDerivedFrom(pClass);
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBase) const
{
    if (!pBase)
        return FALSE;
    // Starts at this record, so a class counts as derived from itself; records are compared by
    // address, not name.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == pBase)
            return TRUE;
    return FALSE;
}
