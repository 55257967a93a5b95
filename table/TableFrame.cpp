#include "table/TableFrame.h"

namespace {
ITableFrame* g_pTableFrame = nullptr;
}

ITableFrame* GetTableFrame() { return g_pTableFrame; }

ITableFrame* SetTableFrame(ITableFrame* pFrame)
{
    ITableFrame* pOld = g_pTableFrame;
    g_pTableFrame = pFrame;
    return pOld;
}
