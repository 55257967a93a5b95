// One tick of a full animation table: every entry running, advancing and telling its owner.
#include "table/AnimationMgr.h"

#include <benchmark/benchmark.h>

namespace {

class Counter : public IAnimListener {
public:
    void OnAnimEvent(DWORD dwEvent, AnimEntry*) override { m_nEvents += dwEvent != 0; }
    void Draw(HDC, AnimEntry*) override { }
    long m_nEvents = 0;
};

void BM_TickFullTable(benchmark::State& state)
{
    CAnimationMgr mgr;
    Counter counters[4];
    for (int i = 0; i < CAnimationMgr::kMaxEntries; ++i) {
        AnimParam p;
        p.z = (i * 37) % 101;
        p.nPeriod = 31;
        p.nFrames = 10;
        p.nMode = ANIMMODE_LOOP; // ends every tenth tick, and keeps running
        p.nKind = ANIMKIND_TILE_MOVE;
        p.dwEventMask = ANIMEVT_STEP | ANIMEVT_LOOP;
        p.pListener = &counters[i % 4];
        mgr.Add(&p);
    }
    mgr.Start(-1);
    for (auto _ : state)
        benchmark::DoNotOptimize(mgr.Tick(31));
    long events = 0;
    for (auto& c : counters)
        events += c.m_nEvents;
    state.counters["events/tick"] = benchmark::Counter(double(events) / double(state.iterations()));
}
BENCHMARK(BM_TickFullTable)->Unit(benchmark::kMicrosecond);

} // namespace
