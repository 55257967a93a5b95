#!/usr/bin/env python3
"""Time and instructions per judge call of bench_judge's benchmarks, the latter counted by callgrind.

Wall times on a shared machine wander; instruction counts do not. Each benchmark runs once as it
is, for its time, and once under callgrind, collecting only inside the loop that calls the judge;
the instructions of the judge calls made from that loop (all they call included, the loop's own
copies of the hands not) are divided by the number of those calls. Rows with an instruction goal
show it; a wild-tile row shows its time against the same hands without the wild tile.

    bench/judge_ir.py build/bin/bench_judge [name-regex]
"""
import json
import os
import re
import subprocess
import sys
import tempfile

# The benchmark loop, and the judge operation it calls, of each benchmark family.
LOOPS = [
    (r"^BM_Evaluate_(Not)?Winning14", "TimeSet", "CMahJongJudge::Evaluate("),
    (r"^BM_GetReadyInfo_(Ready13|NotReady13|Discard14)Wild", "TimeWildSet", "CMahJongJudge::GetReadyInfo("),
    (r"^BM_GetReadyInfo_(Ready13|NotReady13|Discard14)", "TimeSet", "CMahJongJudge::GetReadyInfo("),
    (r"^BM_Evaluate/", "BM_Evaluate", "CMahJongJudge::Evaluate("),
    (r"^BM_GetReadyInfo_", "RunReady", "CMahJongJudge::GetReadyInfo("),
    (r"^BM_FindClaims", "BM_FindClaims", "CMahJongJudge::FindClaims("),
]


def measure(binary, name, loop, target):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        subprocess.run(
            ["valgrind", "--tool=callgrind", "--collect-atstart=no", "--compress-strings=no",
             "--compress-pos=no", f"--toggle-collect=*{loop}*", f"--callgrind-out-file={out}",
             binary, f"--benchmark_filter=^{re.escape(name)}$", "--benchmark_min_time=2"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        total = 0
        calls = 0
        fn = cfn = ""
        counting = False
        with open(out) as f:
            for line in f:
                if counting:
                    # The line after a call: its position and the call's inclusive cost.
                    total += int(line.split()[1])
                    counting = False
                elif line.startswith("fn="):
                    fn = line[3:]
                elif line.startswith("cfn="):
                    cfn = line[4:]
                elif line.startswith("calls=") and loop in fn and target in cfn:
                    calls += int(line.split("=")[1].split()[0])
                    counting = True
        return total, calls


# Instructions a call that the seeded hand sets should stay at or under.
GOALS = {
    "BM_Evaluate_Winning14/1": 4700, "BM_Evaluate_Winning14/2": 3200,
    "BM_Evaluate_NotWinning14/1": 380, "BM_Evaluate_NotWinning14/2": 290,
    "BM_GetReadyInfo_Ready13/1": 10400, "BM_GetReadyInfo_Ready13/2": 6400,
    "BM_GetReadyInfo_NotReady13/1": 1180, "BM_GetReadyInfo_NotReady13/2": 610,
    "BM_GetReadyInfo_Discard14/1": 23300, "BM_GetReadyInfo_Discard14/2": 12500,
}


def times(binary, pattern):
    """Real time a call of each benchmark in one plain run, in nanoseconds."""
    out = subprocess.run([binary, f"--benchmark_filter={pattern}", "--benchmark_format=json",
                          "--benchmark_min_time=0.5"], check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    return {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in json.loads(out)["benchmarks"]}


def main():
    binary = sys.argv[1]
    pattern = re.compile(sys.argv[2] if len(sys.argv) > 2 else ".")
    names = subprocess.run([binary, "--benchmark_list_tests"], check=True, capture_output=True,
                           text=True).stdout.split()
    names = [n for n in names if pattern.search(n)]
    took = times(binary, sys.argv[2] if len(sys.argv) > 2 else ".")
    for name in names:
        for regex, loop, target in LOOPS:
            if re.search(regex, name):
                total, calls = measure(binary, name, loop, target)
                per = total / calls if calls else float("nan")
                note = ""
                if name in GOALS:
                    note = f"goal {GOALS[name]:6d} {'met' if per <= GOALS[name] else 'over'}"
                plain = name.replace("Wild/", "/")
                if plain != name and plain in took and name in took:
                    note = f"{took[name] / took[plain]:.2f} x the time without the wild tile"
                t = took.get(name, float("nan"))
                print(f"{name:38s} {t:12.0f} ns {per:12.0f} Ir/call  {note}", flush=True)
                break


if __name__ == "__main__":
    main()
