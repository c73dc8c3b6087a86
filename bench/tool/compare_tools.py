#!/usr/bin/python3
# Whole-process timings of brw_filter beside vips, Pillow and ImageMagick on
# the same 6000 x 4000 pictures, in one run, medians of REPS runs each, the
# load average before and after. Usage (from the worktree):
#   /usr/bin/python3 bench/tool/compare_tools.py build/bench/brw_filter WORKDIR [REPS] [GROUPS]
# GROUPS: a comma list of gauss, mask, box, png, tiff, zri (default all), or isa: the
# blurs and the halftone stretch on every instruction-set path (BRW_ISA forced,
# one process per path) beside vips, the commands taking turns (show_turns) so
# that all see the same load, and the paths' outputs compared byte for byte. The .zri file
# is WORKDIR/bench-zlib.zri (BRW_BENCH_ZRI_OUT=WORKDIR build/bench/brindlewick_bench
# --benchmark_filter=ZriOpen/1/1 writes it).
import os, resource, statistics, subprocess, sys, time
import numpy as np

tool, work = sys.argv[1], sys.argv[2]
reps = int(sys.argv[3]) if len(sys.argv) > 3 else 5
groups = sys.argv[4].split(",") if len(sys.argv) > 4 else ["gauss", "mask", "box", "png", "tiff", "zri"]
os.makedirs(work, exist_ok=True)
ppm, pgm = os.path.join(work, "in.ppm"), os.path.join(work, "mask.pgm")
w, h = 6000, 4000
if not os.path.exists(ppm):  # the formula of bench::PhotoBitmap, noise from numpy
    rng = np.random.default_rng(1)
    n = rng.integers(-4, 5, size=(h, w)).astype(np.int32)
    x, y = np.arange(w)[None, :], np.arange(h)[:, None]
    rgb = np.stack([np.clip((x + y) * 255 // (w + h) + n, 0, 255), np.clip(y * 255 // h + n, 0, 255),
                    np.clip(x * 255 // w + n, 0, 255)], axis=2).astype(np.uint8)
    open(ppm, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb.tobytes())
if not os.path.exists(pgm):  # a soft elliptical mask
    yy, xx = np.mgrid[0:h, 0:w]
    d = np.sqrt(((xx - 0.45 * w) / (0.45 * w)) ** 2 + ((yy - 0.5 * h) / (0.45 * h)) ** 2)
    open(pgm, "wb").write(b"P5\n%d %d\n255\n" % (w, h) + np.clip((d - 1) * 2550, 0, 255).astype(np.uint8).tobytes())
out = lambda name: os.path.join(work, name)
pillow_filter = ("import sys; from PIL import Image, ImageFilter; im = Image.open(sys.argv[1]); "
                 "f = ImageFilter.GaussianBlur if sys.argv[3] == 'gauss' else ImageFilter.BoxBlur; "
                 "im.filter(f(float(sys.argv[4]))).save(sys.argv[2])")
pillow_png = ("import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
              "im.save(sys.argv[2], 'PNG', compress_level=6)")

def run(cmd, env=None):
    times = []
    full_env = dict(os.environ, **env) if env else None
    cpus = []
    for _ in range(reps):
        r = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=full_env)
        times.append(time.perf_counter() - t)
        r2 = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(r2.ru_utime + r2.ru_stime - r.ru_utime - r.ru_stime)
    return statistics.median(times), min(times), max(times), statistics.median(cpus)

def show(label, cmd, env=None):
    med, lo, hi, cpu = run(cmd, env)
    # The processor seconds (user and system, all threads) vary less with
    # the load than the wall time.
    print("%-34s median %6.2f s  (%.2f .. %.2f)  cpu %6.2f s" % (label, med, lo, hi, cpu), flush=True)

def show_turns(entries):
    # Each of (label, cmd, env) once a round, REPS rounds, the first of each
    # round moving on by one, so that every command runs beside every other
    # under the same load and none always follows the same one.
    runs = {label: ([], []) for label, _, _ in entries}
    for r in range(reps):
        for k in range(len(entries)):
            label, cmd, env = entries[(r + k) % len(entries)]
            full_env = dict(os.environ, **env) if env else None
            ru = resource.getrusage(resource.RUSAGE_CHILDREN)
            t = time.perf_counter()
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=full_env)
            runs[label][0].append(time.perf_counter() - t)
            ru2 = resource.getrusage(resource.RUSAGE_CHILDREN)
            runs[label][1].append(ru2.ru_utime + ru2.ru_stime - ru.ru_utime - ru.ru_stime)
    for label, _, _ in entries:
        times, cpus = runs[label]
        print("%-34s median %6.2f s  (%.2f .. %.2f)  cpu %6.2f s" % (label, statistics.median(times), min(times),
                                                                    max(times), statistics.median(cpus)), flush=True)

print("load before:", open("/proc/loadavg").read().strip(), flush=True)
if "gauss" in groups:
    show("copy: ours", [tool, "copy", ppm, out("o.ppm")])
    show("copy: vips", ["vips", "copy", ppm, out("v.ppm")])
    for s in ("1", "2", "5", "10", "30", "50"):
        show("gauss %s: ours" % s, [tool, "gauss", s, ppm, out("o.ppm")])
        show("gauss %s: vips" % s, ["vips", "gaussblur", ppm, out("v.ppm"), s])
        show("gauss %s: Pillow" % s, ["/usr/bin/python3", "-c", pillow_filter, ppm, out("p.ppm"), "gauss", s])
        if s in ("1", "2", "5"):  # its time grows with sigma: minutes beyond
            show("gauss %s: ImageMagick -blur" % s, ["convert", ppm, "-blur", "0x" + s, out("m.ppm")])
if "mask" in groups:
    for s in ("1", "2", "5", "10", "30", "50"):
        show("mask gauss %s: ours" % s, [tool, "gaussmask", s, pgm, out("o.pgm")])
        show("mask gauss %s: vips" % s, ["vips", "gaussblur", pgm, out("v.pgm"), s])
if "box" in groups:
    for r in ("1", "10", "50", "100"):
        show("box %s: ours" % r, [tool, "box", r, ppm, out("o.ppm")])
        show("box %s: Pillow BoxBlur" % r, ["/usr/bin/python3", "-c", pillow_filter, ppm, out("p.ppm"), "box", r])
if "png" in groups:
    show("png level 6: ours, parallel", [tool, "png", "6", ppm, out("o.png")])
    show("png level 6: ours, sequential", [tool, "pngseq", "6", ppm, out("s.png")])
    show("png level 6: Pillow", ["/usr/bin/python3", "-c", pillow_png, ppm, out("p.png")])
    show("png level 6: vips (Sub filter)", ["vips", "pngsave", ppm, out("v.png"), "--compression", "6", "--filter", "16"])
    show("png level 6: ImageMagick", ["convert", ppm, "-define", "png:compression-level=6", "-define",
                                      "png:compression-filter=1", "-define", "png:compression-strategy=0", out("m.png")])
    for name in ("o.png", "s.png", "p.png", "v.png", "m.png"):
        print("   %s %.1f MB" % (name, os.path.getsize(out(name)) / 1e6))
if "tiff" in groups:  # LZW with the horizontal predictor, as both write it
    raw = out("in.tif")
    if not os.path.exists(raw):
        subprocess.run(["convert", ppm, "-compress", "none", raw], check=True)
    for _ in range(2):  # paired, back to back
        show("tiff lzw save: ours", [tool, "tifflzw", ppm, out("o.tif")])
        show("tiff lzw save: tiffcp -c lzw:2", ["tiffcp", "-c", "lzw:2", raw, out("t.tif")])
    for name in ("o.tif", "t.tif"):
        print("   %s %.1f MB" % (name, os.path.getsize(out(name)) / 1e6))
if "zri" in groups and os.path.exists(out("bench-zlib.zri")):
    show("zri open: ours, parallel", [tool, "zri", out("bench-zlib.zri")])
    show("zri open: ours, sequential", [tool, "zriseq", out("bench-zlib.zri")])
if "isa" in groups:
    # The sets this processor runs (BRW_ISA cannot raise the set, so a
    # forced avx512 on a processor without it would only rerun avx2). Each
    # path runs in a process of its own (the set is read once per process),
    # and their outputs must be the same bytes.
    import filecmp
    flags = next((l.split() for l in open("/proc/cpuinfo") if l.startswith("flags")), [])
    need = {"avx512": ("avx512f", "avx512bw", "avx512vl", "avx512dq"), "avx2": ("avx2",), "baseline": ()}
    isas = tuple(i for i in ("avx512", "avx2", "baseline") if all(f in flags for f in need[i]))
    print("instruction sets:", ", ".join(isas), flush=True)
    def same(label, names):
        odd = [n for n in names[1:] if not filecmp.cmp(out(names[0]), out(n), shallow=False)]
        print("   %s: %s" % (label, "same bytes on " + ", ".join(isas) if not odd else "DIFFERENT: " + ", ".join(odd)),
              flush=True)
    for s in ("2", "10", "30"):
        show_turns([("gauss %s: ours, %s" % (s, isa), [tool, "gauss", s, ppm, out("o-%s.ppm" % isa)], {"BRW_ISA": isa})
                    for isa in isas] + [("gauss %s: vips" % s, ["vips", "gaussblur", ppm, out("v.ppm"), s], None)])
        same("gauss %s" % s, ["o-%s.ppm" % i for i in isas])
    for s in ("2", "10", "30"):
        show_turns([("mask gauss %s: ours, %s" % (s, isa), [tool, "gaussmask", s, pgm, out("o-%s.pgm" % isa)],
                     {"BRW_ISA": isa}) for isa in isas] +
                   [("mask gauss %s: vips" % s, ["vips", "gaussblur", pgm, out("v.pgm"), s], None)])
        same("mask gauss %s" % s, ["o-%s.pgm" % i for i in isas])
    for r in ("10", "50"):
        show_turns([("box %s: ours, %s" % (r, isa), [tool, "box", r, ppm, out("o-%s.ppm" % isa)], {"BRW_ISA": isa})
                    for isa in isas])
        same("box %s" % r, ["o-%s.ppm" % i for i in isas])
    for size in (("1500", "1000"), ("1234", "823"), ("457", "301")):
        show_turns([("halftone %sx%s: ours, %s" % (size + (isa,)),
                     [tool, "halftone", size[0], size[1], ppm, out("h-%s.ppm" % isa)], {"BRW_ISA": isa}) for isa in isas])
        same("halftone %sx%s" % size, ["h-%s.ppm" % i for i in isas])
print("load after:", open("/proc/loadavg").read().strip(), flush=True)
