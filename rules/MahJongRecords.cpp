/*
 * Converts tile, meld and evaluation records to and from flat bytes by moving a cursor through the
 * buffer one integer at a time. The public functions check pointers and size once at the start;
 * the cursor classes check nothing, so no field may be read or written before that test. Field
 * order exists solely as the order of the calls, so an encoder and its decoder must be changed
 * together. Values are copied as they are, without any range check.
 */
#include "rules/MahJongRecords.h"

namespace {

// Writes or reads the fields in declaration order; every field is a 32-bit integer.
class CWriter {
public:
    explicit CWriter(BYTE* p)
        : m_p(p)
    {
    }
    void Int(int v)
    {
        PutInt32(m_p, v);
        m_p += 4;
    }
    void Tile(const TileInfo& t)
    {
        Int(t.code);
        Int(t.type);
        Int(t.rank);
    }
    void Meld(const MeldInfo& m)
    {
        // All four slots go out even when a chow uses three, so a meld takes 4 * 12 + 4 = 52
        // bytes.
        for (const TileInfo& t : m.tiles)
            Tile(t);
        Int(m.type);
    }

private:
    BYTE* m_p;
};

class CReader {
public:
    explicit CReader(const BYTE* p)
        : m_p(p)
    {
    }
    int Int()
    {
        int v = GetInt32(m_p);
        m_p += 4;
        return v;
    }
    void Tile(TileInfo& t)
    {
        t.code = Int();
        t.type = Int();
        t.rank = Int();
    }
    void Meld(MeldInfo& m)
    {
        for (TileInfo& t : m.tiles)
            Tile(t);
        m.type = Int();
    }

private:
    const BYTE* m_p;
};

} // namespace

size_t EncodeTileInfo(const TileInfo& info, BYTE* buf, size_t size)
{
    if (!buf || size < TILEINFO_BYTES)
        return 0;
    CWriter(buf).Tile(info);
    return TILEINFO_BYTES;
}

size_t DecodeTileInfo(const BYTE* buf, size_t size, TileInfo* info)
{
    if (!buf || !info || size < TILEINFO_BYTES)
        return 0;
    CReader(buf).Tile(*info);
    return TILEINFO_BYTES;
}

size_t EncodeMeldInfo(const MeldInfo& meld, BYTE* buf, size_t size)
{
    if (!buf || size < MELDINFO_BYTES)
        return 0;
    CWriter(buf).Meld(meld);
    return MELDINFO_BYTES;
}

size_t DecodeMeldInfo(const BYTE* buf, size_t size, MeldInfo* meld)
{
    if (!buf || !meld || size < MELDINFO_BYTES)
        return 0;
    CReader(buf).Meld(*meld);
    return MELDINFO_BYTES;
}

size_t EncodeEvalResult(const EvalResult& r, BYTE* buf, size_t size)
{
    // The whole size is tested before the first write, so a short buffer stays unchanged; a longer
    // one is accepted and its tail left alone.
    if (!buf || size < EVALRESULT_BYTES)
        return 0;
    CWriter w(buf);
    w.Int(r.fanTotal);
    // The full array is written whatever its contents, which puts shape at 4 + 128 * 4 = 516.
    for (int v : r.fanCount)
        w.Int(v);
    w.Int(r.shape);
    for (const MeldInfo& m : r.groups)
        w.Meld(m);
    for (const TileInfo& t : r.shapeTiles)
        w.Tile(t);
    w.Int(r.groupCount);
    w.Int(r.winTileCode);
    for (const TileInfo& t : r.flowers)
        w.Tile(t);
    w.Int(r.flowerCount);
    w.Int(r.prevailingWindCode);
    w.Int(r.seatWindCode);
    w.Int(r.meldCount);
    w.Int(r.winFlags);
    return EVALRESULT_BYTES;
}

size_t DecodeEvalResult(const BYTE* buf, size_t size, EvalResult* r)
{
    if (!buf || !r || size < EVALRESULT_BYTES)
        return 0;
    CReader rd(buf);
    r->fanTotal = rd.Int();
    for (int& v : r->fanCount)
        v = rd.Int();
    r->shape = rd.Int();
    for (MeldInfo& m : r->groups)
        rd.Meld(m);
    for (TileInfo& t : r->shapeTiles)
        rd.Tile(t);
    // Counts are taken as read; the arrays around them are filled in full whatever the counts say.
    r->groupCount = rd.Int();
    r->winTileCode = rd.Int();
    for (TileInfo& t : r->flowers)
        rd.Tile(t);
    r->flowerCount = rd.Int();
    r->prevailingWindCode = rd.Int();
    r->seatWindCode = rd.Int();
    r->meldCount = rd.Int();
    r->winFlags = rd.Int();
    return EVALRESULT_BYTES;
}
