#!/usr/bin/env python3
"""Instructions per judge call of bench_judge's benchmarks, counted by callgrind.

Wall times on a shared machine wander; instruction counts do not. Each benchmark runs once under
callgrind, collecting only inside the loop that calls the judge; the instructions of the judge
calls made from that loop (all they call included, the loop's own copies of the hands not) are
divided by the number of those calls.

    bench/judge_ir.py build/bin/bench_judge [name-regex]
"""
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


def main():
    binary = sys.argv[1]
    pattern = re.compile(sys.argv[2] if len(sys.argv) > 2 else ".")
    names = subprocess.run([binary, "--benchmark_list_tests"], check=True, capture_output=True,
                           text=True).stdout.split()
    for name in names:
        if not pattern.search(name):
            continue
        for regex, loop, target in LOOPS:
            if re.search(regex, name):
                total, calls = measure(binary, name, loop, target)
                per = total / calls if calls else float("nan")
                print(f"{name:40s} {per:14.0f} Ir/call  ({calls} calls)", flush=True)
                break


if __name__ == "__main__":
    main()
