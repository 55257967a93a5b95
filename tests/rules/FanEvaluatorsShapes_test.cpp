// Special shapes, read from the shape's 14 tiles.
#include "FanEvalTestUtil.h"

namespace {

using judgetest::CFanEvalFixture;

class FanEvaluatorsShapesTest : public CFanEvalFixture {
protected:
    // Only shapeTiles and the shape number differ from an evaluation prepared with no groups.
    // Tiles past the fourteenth are dropped, to fit the shape's 14.
    EvalResult Shape(int shape, const std::string& tiles)
    {
        EvalResult r = Prepare("");
        r.shape = shape;
        std::vector<TileInfo> t = m_make(tiles);
        for (size_t i = 0; i < t.size() && i < 14; i++)
            r.shapeTiles[i] = t[i];
        return r;
    }
};

TEST_F(FanEvaluatorsShapesTest, KnittedShapes)
{
    // Shape 7 rows hold honours and knitted tiles. A full knitted straight takes nine suit tiles,
    // so 14 tiles leave room for five honours; with six honours fan 34 must give 0.
    struct Case {
        int shape;
        const char* tiles;
        int greater, straight;
        const char* note;
    } cases[] = {
        { 7, "1234z123d147m25s36p", 1, 0, "seven honours" },
        { 7, "1234z12d147m258s36p", 0, 0, "six honours" },
        { 7, "123z12d147m258s369p", 0, 1, "five honours, a full knitted straight" },
        { 7, "12z12d147m258s369p", 0, 1, "" },
        { 1, "1234z123d147m25s36p", 0, 1, "not the knitted shape" },
        { 0, "", 0, 1, "a standard hand: the standard rule would need a knitted straight" },
    };
    for (const Case& c : cases) {
        EvalResult r = Shape(c.shape, c.tiles);
        std::vector<int> cleared;
        // Fan 19 clears these flags only when it counts; a result of 0 must leave the list empty.
        std::vector<int> want = c.greater ? std::vector<int> { 33, 50, 55, 58, 78 } : std::vector<int> {};
        EXPECT_EQ(c.greater, Run(19, &r, &cleared)) << c.tiles << " " << c.note;
        EXPECT_EQ(want, cleared) << c.tiles;
        // The vector is used again, so Run has to empty it first.
        EXPECT_EQ(c.straight, Run(34, &r, &cleared)) << c.tiles << " " << c.note;
        EXPECT_TRUE(cleared.empty());
    }
}

} // namespace
