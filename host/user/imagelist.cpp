// Image lists: images of one size kept as 32-bit pixels with a transparency mask, drawn by
// compositing over what the target already shows.
#include "host/base/handle.h"
#include "host/user/commctrl.h"
#include "host/user/icon.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// The state behind one HIMAGELIST. vPixels and vMask run in parallel, one entry per pixel with the
// images stacked one below the other, so both must grow and shrink together. For 16 x 16 images,
// pixel (5, 3) of image 2 is at (2 * 16 + 3) * 16 + 5 = 565. The mask is kept even without
// ILC_MASK, then filled with 0.
struct ImageList : host::HandleObject {
    int cx = 0, cy = 0;
    UINT flags = 0;
    int count = 0;
    std::vector<uint32_t> vPixels; // image i's row y at (i * cy + y) * cx
    std::vector<uint8_t> vMask; // 1 transparent
    HBITMAP hbmImage = nullptr; // strips for GetImageInfo, made on demand
    HBITMAP hbmMask = nullptr;
    ~ImageList() override { DropStrips(); }
    // The strips are a snapshot whose width depends on count, so a change to the images has to
    // drop them; the next ImageList_GetImageInfo builds new ones. Bitmap handles given out earlier
    // are dead after this.
    void DropStrips()
    {
        if (hbmImage)
            DeleteObject(hbmImage);
        if (hbmMask)
            DeleteObject(hbmMask);
        hbmImage = hbmMask = nullptr;
    }
};

// The callers here take a null result as a bad handle and fail. The shared pointer keeps the list
// alive while a caller works on it.
std::shared_ptr<ImageList> Get(HIMAGELIST h) { return host::LookupHandleAs<ImageList>(h, host::HandleKind::ImageList); }

// The caller owns the bitmap. When creation fails, the result and *bits are both null.
HBITMAP MakeDib(int cx, int cy, uint32_t** bits)
{
    BITMAPINFO bmi {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = cx;
    // A negative height makes the rows run from the top, and 32-bit rows have no padding, so pixel
    // (x, y) is simply bits[y * cx + x].
    bmi.bmiHeader.biHeight = -cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    *bits = static_cast<uint32_t*>(p);
    return b;
}

// The bitmap's pixels as 32-bit rows from the top, 0x00RRGGBB.
bool ReadPixels(HBITMAP bmp, int* w, int* h, std::vector<uint32_t>* out)
{
    BITMAP bm {};
    if (!bmp || !GetObject(bmp, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return false;
    BITMAPINFO bmi {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = bm.bmWidth;
    bmi.bmiHeader.biHeight = -bm.bmHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    out->assign(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    int lines = GetDIBits(dc, bmp, 0, static_cast<UINT>(bm.bmHeight), out->data(), &bmi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines <= 0)
        return false;
    // The fourth byte of a 32-bit bitmap may hold anything; clearing it lets pixels be compared
    // with ToPixel colours and tested against 0 as a mask.
    for (uint32_t& p : *out)
        p &= 0xFFFFFF;
    *w = bm.bmWidth;
    *h = bm.bmHeight;
    return true;
}

// A COLORREF has red in its low byte, the pixels have blue there. RGB(255, 128, 0) is 0x0080FF as
// a COLORREF and becomes 0xFF8000.
uint32_t ToPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Appends the cells of a strip; mask(x, y) answers transparency in strip coordinates.
template <class M> int Append(ImageList& l, const std::vector<uint32_t>& px, int w, int h, M mask)
{
    // A strip narrower than one cell adds nothing and fails.
    if (l.cx <= 0 || l.cy <= 0 || w < l.cx)
        return -1;
    // Only whole cells count: a strip 50 wide with 16-wide cells gives 3 images, and its last 2
    // columns are ignored.
    int cells = w / l.cx;
    int first = l.count;
    l.vPixels.resize(static_cast<size_t>(l.count + cells) * static_cast<size_t>(l.cx * l.cy), 0);
    l.vMask.resize(l.vPixels.size(), 0);
    for (int c = 0; c < cells; ++c)
        for (int y = 0; y < l.cy; ++y)
            for (int x = 0; x < l.cx; ++x) {
                size_t at = (static_cast<size_t>(l.count + c) * static_cast<size_t>(l.cy) + static_cast<size_t>(y))
                        * static_cast<size_t>(l.cx)
                    + static_cast<size_t>(x);
                int sx = c * l.cx + x;
                // A strip lower than the cell leaves the remaining rows black, and transparent if
                // the list has a mask. The test comes first in both expressions below, so neither
                // px nor mask() is asked for a row past h.
                bool inside = y < h;
                l.vPixels[at]
                    = inside ? px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(sx)] : 0;
                l.vMask[at] = (l.flags & ILC_MASK) && (!inside || mask(sx, y)) ? 1 : 0;
            }
    // count moves only after the copy, since the loop uses the old count as the base of the new
    // cells. The result is the index of the first new image.
    l.count += cells;
    l.DropStrips();
    return first;
}

// A wrapper of a list the program did not make: it never destroys the list.
struct CTempImageList : CImageList {
    ~CTempImageList() override { Detach(); }
};

std::map<HIMAGELIST, std::unique_ptr<CTempImageList>>& TempLists()
{
    // Lives to the end: static objects of the program reach it at exit.
    static auto* s_map = new std::map<HIMAGELIST, std::unique_ptr<CTempImageList>>;
    return *s_map;
}

} // namespace

// The two unnamed parameters, the initial size and the growth, are not needed: the vectors grow as
// images are added.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    if (cx <= 0 || cy <= 0)
        return nullptr;
    auto l = std::make_shared<ImageList>();
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    return static_cast<HIMAGELIST>(host::IssueHandle(host::HandleKind::ImageList, l));
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    if (!Get(himl))
        return FALSE;
    return host::ReleaseHandle(himl, host::HandleKind::ImageList);
}

// Returns the index of the first image added, or -1. A mask that is absent or cannot be read makes
// the images opaque; otherwise any mask pixel that is not black means transparent.
int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask)
{
    auto l = Get(himl);
    std::vector<uint32_t> px, mpx;
    int w = 0, h = 0, mw = 0, mh = 0;
    if (!l || !ReadPixels(image, &w, &h, &px))
        return -1;
    bool haveMask = mask && ReadPixels(mask, &mw, &mh, &mpx);
    return Append(*l, px, w, h, [&](int x, int y) {
        if (!haveMask)
            return false;
        // A mask smaller than the image counts as transparent beyond its edges, which also keeps
        // the index below within mpx.
        if (x >= mw || y >= mh)
            return true;
        return mpx[static_cast<size_t>(y) * static_cast<size_t>(mw) + static_cast<size_t>(x)] != 0;
    });
}

// Pixels that match crMask exactly become transparent, but only in a list made with ILC_MASK;
// Append ignores the key otherwise. Their colour stays in vPixels, so drawing with ILD_IMAGE still
// shows it.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF crMask)
{
    auto l = Get(himl);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!l || !ReadPixels(image, &w, &h, &px))
        return -1;
    const uint32_t key = ToPixel(crMask);
    int first = Append(*l, px, w, h, [&](int x, int y) {
        return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == key;
    });
    return first;
}

// An index of -1 empties the list. Removing a single image moves the later ones down by one, so
// indices the caller kept above i are then off by one.
BOOL ImageList_Remove(HIMAGELIST himl, int i)
{
    auto l = Get(himl);
    if (!l || i < -1 || i >= l->count)
        return FALSE;
    const size_t cell = static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy);
    if (i == -1) {
        l->vPixels.clear();
        l->vMask.clear();
        l->count = 0;
    } else {
        l->vPixels.erase(l->vPixels.begin() + static_cast<ptrdiff_t>(cell * static_cast<size_t>(i)),
            l->vPixels.begin() + static_cast<ptrdiff_t>(cell * static_cast<size_t>(i + 1)));
        l->vMask.erase(l->vMask.begin() + static_cast<ptrdiff_t>(cell * static_cast<size_t>(i)),
            l->vMask.begin() + static_cast<ptrdiff_t>(cell * static_cast<size_t>(i + 1)));
        --l->count;
    }
    l->DropStrips();
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    auto l = Get(himl);
    return l ? l->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy)
{
    auto l = Get(himl);
    if (!l || !cx || !cy)
        return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

// The bitmaps given out belong to the list: the caller must not delete them, and they last only
// until images are added or removed or the list goes. The strips are shared by all images; rcImage
// tells where image i lies, for instance 32 to 48 across for image 2 of width 16.
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* info)
{
    auto l = Get(himl);
    if (!l || !info || i < 0 || i >= l->count)
        return FALSE;
    if (!l->hbmImage) {
        // One row of cells, as the images were added.
        uint32_t* img = nullptr;
        uint32_t* msk = nullptr;
        l->hbmImage = MakeDib(l->cx * l->count, l->cy, &img);
        if (l->flags & ILC_MASK)
            l->hbmMask = MakeDib(l->cx * l->count, l->cy, &msk);
        for (int c = 0; img && c < l->count; ++c)
            for (int y = 0; y < l->cy; ++y)
                for (int x = 0; x < l->cx; ++x) {
                    // The list stacks its images vertically while the strip sets them side by
                    // side, so the two offsets differ: with three 16 x 16 images, the start of
                    // image 1 is at 256 in the list and at 16 in the strip.
                    size_t from = (static_cast<size_t>(c) * static_cast<size_t>(l->cy) + static_cast<size_t>(y))
                            * static_cast<size_t>(l->cx)
                        + static_cast<size_t>(x);
                    size_t to = static_cast<size_t>(y) * static_cast<size_t>(l->cx * l->count)
                        + static_cast<size_t>(c * l->cx + x);
                    img[to] = l->vPixels[from];
                    if (msk)
                        msk[to] = l->vMask[from] ? 0xFFFFFF : 0;
                }
    }
    *info = IMAGEINFO {};
    info->hbmImage = l->hbmImage;
    info->hbmMask = l->hbmMask;
    info->rcImage = RECT { i * l->cx, 0, (i + 1) * l->cx, l->cy };
    return TRUE;
}

// Builds the picture in a temporary bitmap and copies it to the target in one go. The colours and
// the raster operation in p are not used.
BOOL ImageList_DrawIndirect(IMAGELISTDRAWPARAMS* p)
{
    if (!p)
        return FALSE;
    auto l = Get(p->himl);
    if (!l || !p->hdcDst || p->i < 0 || p->i >= l->count)
        return FALSE;
    int cx = p->cx > 0 ? p->cx : l->cx, cy = p->cy > 0 ? p->cy : l->cy;
    // The wanted part is cut to what the cell holds from the offset on. With a 16-wide cell,
    // xBitmap 4 and cx 0, the width starts as 16 and becomes 12. An offset past the cell leaves
    // nothing to draw, which counts as success.
    int ox = std::max(0, p->xBitmap), oy = std::max(0, p->yBitmap);
    cx = std::min(cx, l->cx - ox);
    cy = std::min(cy, l->cy - oy);
    if (cx <= 0 || cy <= 0)
        return TRUE;
    uint32_t* bits = nullptr;
    HBITMAP dib = MakeDib(cx, cy, &bits);
    if (!dib)
        return FALSE;
    HDC mem = CreateCompatibleDC(p->hdcDst);
    HGDIOBJ old = SelectObject(mem, dib);
    const bool useMask = (l->flags & ILC_MASK) && !(p->fStyle & ILD_IMAGE);
    // The target's present content goes in first, because the final copy is opaque; transparent
    // pixels are skipped in the loop and so give back what was there.
    if (useMask)
        BitBlt(mem, 0, 0, cx, cy, p->hdcDst, p->x, p->y, SRCCOPY);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            size_t at = (static_cast<size_t>(p->i) * static_cast<size_t>(l->cy) + static_cast<size_t>(oy + y))
                    * static_cast<size_t>(l->cx)
                + static_cast<size_t>(ox + x);
            uint32_t& d = bits[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)];
            // ILD_MASK draws the mask itself, white where transparent and black elsewhere, in
            // place of the image.
            if (p->fStyle & ILD_MASK)
                d = l->vMask[at] ? 0xFFFFFF : 0;
            else if (!useMask || !l->vMask[at])
                d = l->vPixels[at];
        }
    BitBlt(p->hdcDst, p->x, p->y, cx, cy, mem, 0, 0, SRCCOPY);
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT)
{
    auto l = Get(himl);
    if (!l || i < 0 || i >= l->count)
        return nullptr;
    const size_t cell = static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy);
    std::vector<uint32_t> argb(cell);
    for (size_t k = 0; k < cell; ++k) {
        const size_t at = cell * static_cast<size_t>(i) + k;
        // The stored pixels have no alpha, so it is made from the mask: 0 for transparent, 0xFF
        // for the rest. Without ILC_MASK the icon is fully opaque.
        argb[k] = l->vMask[at] ? 0 : (l->vPixels[at] | 0xFF000000u);
    }
    return host::CreateIconFromPixels(l->cx, l->cy, argb.data());
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle)
{
    IMAGELISTDRAWPARAMS p {};
    p.cbSize = sizeof p;
    p.himl = himl;
    p.i = i;
    p.hdcDst = hdcDst;
    p.x = x;
    p.y = y;
    p.rgbBk = CLR_DEFAULT;
    p.rgbFg = CLR_DEFAULT;
    p.fStyle = fStyle;
    p.dwRop = SRCCOPY;
    return ImageList_DrawIndirect(&p);
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    // A list already held is destroyed first, even if creating the new one then fails.
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
}

// Takes over the list only when this object holds none, so a held list is not lost;
// DeleteImageList will then destroy h.
BOOL CImageList::Attach(HIMAGELIST h)
{
    if (m_hImageList || !Get(h))
        return FALSE;
    m_hImageList = h;
    return TRUE;
}

// Hands the list to the caller, who must destroy it from now on.
HIMAGELIST CImageList::Detach()
{
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    BOOL ok = ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return ok;
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    return ImageList_Add(m_hImageList, pbmImage ? static_cast<HBITMAP>(*pbmImage) : nullptr,
        pbmMask ? static_cast<HBITMAP>(*pbmMask) : nullptr);
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    return ImageList_AddMasked(m_hImageList, pbmImage ? static_cast<HBITMAP>(*pbmImage) : nullptr, crMask);
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle)
{
    return pDC ? ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle) : FALSE;
}

// A size of 0 in sz draws the rest of the image from ptOrigin, as ImageList_DrawIndirect resolves
// it.
BOOL CImageList::DrawIndirect(CDC* pDC, int nImage, POINT pt, SIZE sz, POINT ptOrigin, UINT fStyle, DWORD dwRop,
    COLORREF rgbBack, COLORREF rgbFore)
{
    if (!pDC)
        return FALSE;
    IMAGELISTDRAWPARAMS p {};
    p.cbSize = sizeof p;
    p.himl = m_hImageList;
    p.i = nImage;
    p.hdcDst = pDC->m_hDC;
    p.x = pt.x;
    p.y = pt.y;
    p.cx = sz.cx;
    p.cy = sz.cy;
    p.xBitmap = ptOrigin.x;
    p.yBitmap = ptOrigin.y;
    p.rgbBk = rgbBack;
    p.rgbFg = rgbFore;
    p.fStyle = fStyle;
    p.dwRop = dwRop;
    return ImageList_DrawIndirect(&p);
}

// Gives one wrapper per list, the same on each call while the list lives. The map owns it, so the
// caller must not delete it, and a later call may free it once its list is gone.
CImageList* CImageList::FromHandle(HIMAGELIST h)
{
    if (!h || !Get(h))
        return nullptr;
    auto& m = TempLists();
    // Entries whose list is gone are dropped first, so a new list with a reused number is not
    // confused with them.
    for (auto it = m.begin(); it != m.end();)
        if (!Get(it->first)) {
            it = m.erase(it);
        } else {
            ++it;
        }
    auto it = m.find(h);
    if (it == m.end()) {
        auto w = std::make_unique<CTempImageList>();
        w->m_hImageList = h;
        it = m.emplace(h, std::move(w)).first;
    }
    return it->second.get();
}
