/*
 * Moves one die over the dice area as a listener of the animation table. Start stores position,
 * speed and face and adds an entry; its step events then slow the die, turn it back at the edges
 * and copy the position into the entry, which Draw paints from. The entry's nUser links the two:
 * it takes the face once the die rests, and until then Draw picks random frames.
 */
#include "table/BounceEffect.h"

#include "platform/Random.h"
#include "table/MahJongApp.h"
#include "table/MainFrame.h"

namespace {
// Reverses the speed and keeps two thirds of it: 9 pixels a step come back as -6.
constexpr double kBounce = -2.0 / 3.0;
} // namespace

double CBounceEffect::SpeedFactor(UINT n, UINT N)
{
    // The highest limit is tested first. With N = 60, frames above 36 give 0.5, above 24 give 0.6
    // and above 12 give 0.8.
    if (n > N * 3 / 5)
        return 0.5;
    if (n > N * 2 / 5)
        return 0.6;
    if (n > N / 5)
        return 0.8;
    return 1.0;
}

int CBounceEffect::Start(int x, int y, double vx, double vy, int nFace, BOOL bLong)
{
    CMahJongApp* app = GetMahJongApp();
    CAnimationMgr* table = m_pFrame ? m_pFrame->GetGameView()->GetAnimationTable() : nullptr;
    // Two live entries would both move the same position and speed fields, so the old one goes
    // first.
    if (table && m_nAnimId) {
        table->Remove(m_nAnimId);
        m_nAnimId = 0;
    }
    {
        CAnimLock lock(table);
        m_x = x;
        m_y = y;
        m_vx = vx;
        m_vy = vy;
        m_nFace = nFace;
    }
    if (m_pFrame)
        m_pFrame->PlaySoundFx(SOUND_SYSTEM, 1, -1, 0, 0);
    const CartoonTiming& t = app->m_themeMgr.GetTiming(CARTOON_DICE);
    if (table) {
        AnimParam p;
        p.x = x;
        p.y = y;
        p.z = 64;
        p.nPeriod = static_cast<UINT>(t.nInterval);
        p.nFrames = static_cast<UINT>(t.nLoops + (bLong ? 60 : 0));
        p.nMode = ANIMMODE_REMOVE;
        p.nKind = ANIMKIND_BOUNCE;
        p.nUser = 0;
        p.dwEventMask = ANIMEVT_STEP;
        p.pListener = this;
        m_nAnimId = table->Add(&p);
        if (m_nAnimId)
            table->Start(m_nAnimId);
    }
    return t.nInterval * t.nLoops;
}

void CBounceEffect::OnAnimEvent(DWORD dwEvents, AnimEntry* pEntry)
{
    if (!(dwEvents & ANIMEVT_STEP) || !pEntry)
        return;
    const UINT n = pEntry->nFrame, N = pEntry->nFrames;
    if (n > static_cast<UINT>(kRestFrame)) {
        pEntry->nUser = m_nFace;
        return;
    }
    const double f = SpeedFactor(n, N);
    m_vx *= 0.975;
    m_vy *= 0.975;
    // The cast drops the fraction, so a step of less than one pixel leaves the die in place.
    m_x += static_cast<int>(f * m_vx);
    m_y += static_cast<int>(f * m_vy);
    const RECT d = GetMahJongApp()->m_themeMgr.Rect("MainWnd", "rcDiceDomain");
    if (m_y > d.bottom - kEdge) {
        m_y = d.bottom - kEdge;
        m_vy *= kBounce;
    }
    if (m_y < d.top) {
        m_y = d.top;
        m_vy *= kBounce;
    }
    if (m_x < d.left) {
        m_x = d.left;
        m_vx *= kBounce;
    }
    if (m_x > d.right - kEdge) {
        m_x = d.right - kEdge;
        m_vx *= kBounce;
    }
    pEntry->x = m_x;
    pEntry->y = m_y;
}

void CBounceEffect::Draw(HDC hdc, AnimEntry* pEntry)
{
    if (!pEntry)
        return;
    CThemeManager& theme = GetMahJongApp()->m_themeMgr;
    HBITMAP sheet = theme.GetBitmap("tile\\Dice.bmp");
    if (!sheet)
        return;
    CRandom random;
    int frame = random.Random(kFrames);
    // The lower bound matters because nUser starts at 0: a face of 0 would match and give frame
    // -1.
    if (pEntry->nUser == m_nFace && m_nFace >= 1 && m_nFace <= kFrames)
        frame = m_nFace - 1;
    theme.DrawTransparent(hdc, pEntry->x, pEntry->y, kDieSize, kDieSize, sheet, frame * kDieSize, 0, RGB(255, 0, 0xFF));
}
