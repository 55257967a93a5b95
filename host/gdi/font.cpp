#include "host/gdi/internal.h"

namespace host::gdi {

HGDIOBJ StockFont(int) { return nullptr; }
int GetFontObject(HGDIOBJ, int, LPVOID) { return 0; }
HGDIOBJ SelectFont(DeviceContext&, HGDIOBJ) { return nullptr; }

} // namespace host::gdi
