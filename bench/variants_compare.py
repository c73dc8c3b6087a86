#!/usr/bin/python3
# Runs benchmarks of brindlewick_bench once per variant of the process, each
# variant in a process of its own (BRW_ISA and the pool's size are read once
# per process), the variants taking turns REPS times so that all see the same
# load; prints the median wall time of each benchmark per variant, the load
# average before and after, and the processor.
#
#   bench/variants_compare.py isa     BENCH FILTER [REPS]   avx512, avx2, baseline
#   bench/variants_compare.py threads BENCH FILTER [REPS]   1, 2, 4, 8 and all cores
#
# The thread counts come from the affinity mask (taskset), which the pool
# follows. Example:
#   bench/variants_compare.py isa build/bench/brindlewick_bench 'BM_GaussianBlur/(2|10|30)/' 5
import json, os, statistics, subprocess, sys

mode, bench, pattern = sys.argv[1], sys.argv[2], sys.argv[3]
reps = int(sys.argv[4]) if len(sys.argv) > 4 else 3
flags = next((l.split() for l in open("/proc/cpuinfo") if l.startswith("flags")), [])
model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
cores = sorted(os.sched_getaffinity(0))

if mode == "isa":
    # BRW_ISA only lowers the set: a variant the processor lacks would rerun a lower one.
    need = {"avx512": ("avx512f", "avx512bw", "avx512vl", "avx512dq"), "avx2": ("avx2",), "baseline": ()}
    variants = [(isa, {"BRW_ISA": isa}, []) for isa in ("avx512", "avx2", "baseline")
                if all(f in flags for f in need[isa])]
elif mode == "threads":
    counts = [n for n in (1, 2, 4, 8) if n < len(cores)] + [len(cores)]
    variants = [("%d threads" % n, {}, ["taskset", "-c", ",".join(map(str, cores[:n]))]) for n in counts]
else:
    sys.exit("mode: isa or threads")

print("processor: %s, %d cores usable; load before: %s" % (model, len(cores), open("/proc/loadavg").read().strip()),
      flush=True)
times = {}  # (benchmark, variant) -> [ms]
names = []
for rep in range(reps):
    # Each round starts one variant further on, so that none always runs
    # first or right after the same other.
    for k in range(len(variants)):
        label, env, prefix = variants[(rep + k) % len(variants)]
        # JSON: the CSV reporter refuses benchmarks with different counters.
        out = subprocess.run(prefix + [bench, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                             check=True, capture_output=True, text=True, env=dict(os.environ, **env)).stdout
        for r in json.loads(out[out.index("{"):])["benchmarks"]:
            if r.get("error_occurred"):
                continue
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
            if r["name"] not in names:
                names.append(r["name"])
            times.setdefault((r["name"], label), []).append(float(r["real_time"]) * scale)
print("load after: %s" % open("/proc/loadavg").read().strip())
labels = [v[0] for v in variants]
print("%-44s" % "benchmark (median ms of %d)" % reps + "".join("%14s" % l for l in labels))
for n in names:
    cells = [times.get((n, l)) for l in labels]
    print("%-44s" % n + "".join("%14s" % ("%.1f" % statistics.median(c) if c else "-") for c in cells))
