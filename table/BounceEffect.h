// One die of the dice throw: an animation listener that flies from a corner of the dice area,
// slows down, bounces off the area's edges, rolls through random faces and rests on its face.
#pragma once

#include "table/AnimationMgr.h"

class CMainFrame;

class CBounceEffect : public IAnimListener {
public:
    static constexpr int kDieSize = 33;
    static constexpr int kFrames = 21;
    static constexpr int kEdge = 39; // the die and a 6-pixel margin
    static constexpr int kRestFrame = 40;

    // Starts one throw and returns its length in ms (the long flag's 60 frames not counted).
    int Start(int x, int y, double vx, double vy, int nFace, BOOL bLong);
    void OnAnimEvent(DWORD dwEvents, AnimEntry* pEntry) override;
    void Draw(HDC hdc, AnimEntry* pEntry) override;
    // The speed factor of frame n of N.
    static double SpeedFactor(UINT n, UINT N);

    CMainFrame* m_pFrame = nullptr;
    int m_nAnimId = 0;
    int m_x = 0, m_y = 0;
    double m_vx = 0, m_vy = 0;
    int m_nFace = -1;
};
