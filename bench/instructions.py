"""Instructions per operation of each line of bench.py, counted by valgrind's callgrind.

    python bench/instructions.py                   # the built extension modules
    python bench/instructions.py --generic         # on their generic path (ZARN_FORCE_GENERIC=1)
    python bench/instructions.py --impl reference  # the plain Python baseline
    python bench/instructions.py --only frame -j 3 # some lines, three valgrind runs at a time
    python bench/instructions.py --spread 4        # each line in four environments: the least, the most

Unlike a timing, a count does not move with the machine's load, so two builds can be
compared to a fraction of a per cent. Each line runs in a valgrind process of its own
(fixed PYTHONHASHSEED, the cyclic collector paused): the operation is run a few times
to warm up, then `--count` times inside itertools.starmap, the only place where
callgrind counts (--toggle-collect); neither the runtime nor our modules call starmap.

Where the interpreter's objects lie moves with the size of the environment, and with it
which of the modules' caches keyed by an object's address (a namespace's values seen,
a record's run shapes) share a slot: a line's count can move by a per cent or so
between two environments for that alone. --spread runs each line in several, the
variable ZARN_INSTRUCTIONS_PAD lengthened for each, and prints the least and the most.
"""
import argparse
import collections
import concurrent.futures
import gc
import itertools
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def inner(args):
    if args.generic:
        os.environ["ZARN_FORCE_GENERIC"] = "1"
    sys.path.insert(0, HERE)
    import bench

    cases = dict(bench.all_cases(bench.load(args.impl)))
    fn = cases[args.inner]
    for _ in range(args.warmup):
        fn()
    gc.collect()
    gc.disable()
    collections.deque(itertools.starmap(fn, itertools.repeat((), args.count)), maxlen=0)


def count(args, name, pad=0):
    # Blocks of 1,000 intervals are counted over fewer operations.
    n = max(1, args.count // 20) if name.endswith("_1000_read") or name.endswith("_1000_write") else args.count
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        cmd = ["valgrind", "--tool=callgrind", "--collect-atstart=no", "--toggle-collect=starmap_next",
               f"--callgrind-out-file={out}", sys.executable, os.path.abspath(__file__), "--inner", name,
               "--impl", args.impl, "--count", str(n), "--warmup", str(args.warmup)]
        if args.generic:
            cmd.append("--generic")
        env = dict(os.environ, PYTHONHASHSEED="0", ZARN_INSTRUCTIONS_PAD="x" * (pad * 5))
        subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            m = re.search(r"^totals: (\d+)", f.read(), re.M)
        return int(m.group(1)) / n


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--impl", choices=["ext", "reference"], default="ext")
    ap.add_argument("--generic", action="store_true", help="the extension modules on their generic path")
    ap.add_argument("--only", default="", help="count only operations whose name starts with this")
    ap.add_argument("--count", type=int, default=200, help="operations counted per line")
    ap.add_argument("--warmup", type=int, default=20, help="operations run before counting")
    ap.add_argument("-j", "--jobs", type=int, default=1, help="valgrind runs at a time")
    ap.add_argument("--spread", type=int, default=1, help="environments each line is counted in")
    ap.add_argument("--inner", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.inner:
        return inner(args)
    sys.path.insert(0, HERE)
    import bench

    names = [n for n, _ in bench.all_cases(bench.load(args.impl)) if n.startswith(args.only)]
    runs = [(name, pad) for name in names for pad in range(args.spread)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        counts = list(pool.map(lambda run: count(args, *run), runs))
    for i, name in enumerate(names):
        line = counts[i * args.spread:(i + 1) * args.spread]
        if args.spread == 1:
            print(f"{name} {line[0]:.0f} instructions/op", flush=True)
        else:
            print(f"{name} {min(line):.0f} .. {max(line):.0f} instructions/op", flush=True)


if __name__ == "__main__":
    main()
