"""Operations per second of the main codec operations, one line each.

    python bench/bench.py                  # the built extension modules
    python bench/bench.py --impl reference # the plain Python baseline in bench/reference
    python bench/bench.py --only frame     # operations whose name starts with "frame"
    python bench/bench.py --no-gc          # with the cyclic collector paused, as timeit does
    python bench/bench.py --compare        # both, line by line in one run, and their ratio
    python bench/bench.py --generic        # the built modules on their generic path (ZARN_FORCE_GENERIC=1)

Each figure is the best of several timed repeats, so two runs (or two
implementations) can be compared line by line. A machine whose speed drifts
between runs blurs such a comparison; --compare times the two implementations
in turn, a few rounds per line within one run, and prints the best of each. By default the cyclic garbage
collector runs as it would in an application: frames and data records are their
own roots, so every decoded frame is freed by the collector, in either
implementation.
"""
import argparse
import gc
import importlib
import os
import sys
import time

from kaitaistruct import BytesIO, KaitaiStream

HERE = os.path.dirname(os.path.abspath(__file__))


def load(impl):
    if impl == "reference":
        sys.path.insert(0, HERE)
        pkg = "reference"
    else:
        # After PYTHONPATH, so that a package tree given there (make bench's optimised
        # build) is the one measured, not the development build in the checkout.
        sys.path.append(os.path.dirname(HERE))
        pkg = "zarn_frame_protocol.generated"
    mods = {}
    for name in ("zarn_frame", "zarn_data", "zarn_message", "zarn_profile_log_1_response", "zarn_event_log_response",
                 "zarn_profile_three_phase_intervals_response_frame",
                 "zarn_profile_three_phase_intervals_response_block", "zarn_profile_three_phase_interval_record_status"):
        try:
            mods[name] = importlib.import_module(f"{pkg}.{name}")
        except ImportError:
            pass
    return mods


# A 32-byte frame: 19 data bytes (a format byte and 18 payload bytes).
FRAME32 = bytes.fromhex("7e1f" "01" "0a0b0c" "02" "0d0e0f" "02" "01") + bytes(range(18)) + bytes.fromhex("abcd")
assert len(FRAME32) == 32


def frame_cases(m):
    ZarnFrame = m["zarn_frame"].ZarnFrame
    frame = ZarnFrame(KaitaiStream(BytesIO(FRAME32)))
    frame._read()

    def read():
        f = ZarnFrame(KaitaiStream(BytesIO(FRAME32)))
        f._read()

    def write():
        frame._write(KaitaiStream(BytesIO(bytearray(32))))

    def check():
        frame._check()

    return [("frame_read", read), ("frame_write", write), ("frame_check", check)]


MESSAGE_CASES = [
    ("u4le", "tariff_active_price", bytes.fromhex("2c010000")),
    ("time", "time", bytes.fromhex("180c1f173b3b02")),
    ("reading", "read_element_a", bytes.fromhex("010000002c010000ffffffff00000000")),
    ("default", "instantaneous_current", bytes.fromhex("0102030405")),
]


def message_cases(m):
    ZarnMessage = m["zarn_message"].ZarnMessage
    out = []
    for label, member, payload in MESSAGE_CASES:
        oid = getattr(ZarnMessage.ObjectIdType, member)
        size = len(payload)
        msg = ZarnMessage(size, oid, KaitaiStream(BytesIO(payload)))
        msg._read()

        def read(oid=oid, payload=payload, size=size):
            x = ZarnMessage(size, oid, KaitaiStream(BytesIO(payload)))
            x._read()

        def write(msg=msg, size=size):
            msg._write(KaitaiStream(BytesIO(bytearray(size))))

        out.append((f"message_read_{label}", read))
        out.append((f"message_write_{label}", write))
    return out


# A profile-log-1 response: the request's time stamp and four records.
PROFILE_LOG_1 = bytes.fromhex(
    "00000102"
    "01000000" "0080" "10000000" "20000000"
    "02000000" "0000" "11000000" "21000000"
    "03000000" "0180" "12000000" "22000000"
    "04000000" "00c0" "13000000" "23000000")
assert len(PROFILE_LOG_1) == 60


def profile_log_cases(m):
    Response = m["zarn_profile_log_1_response"].ZarnProfileLog1Response
    response = Response(KaitaiStream(BytesIO(PROFILE_LOG_1)))
    response._read()

    def read():
        r = Response(KaitaiStream(BytesIO(PROFILE_LOG_1)))
        r._read()

    def write():
        response._write(KaitaiStream(BytesIO(bytearray(60))))

    return [("profile_log_1_response_read", read), ("profile_log_1_response_write", write)]


# An event log response of 10 events: the count, then 6 bytes each.
EVENT_LOG = bytes([10]) + b"".join((0x2A000000 + 3600 * i).to_bytes(4, "little") + bytes([i + 1, 2])
                                   for i in range(10))
assert len(EVENT_LOG) == 61


def event_log_cases(m):
    Response = m["zarn_event_log_response"].ZarnEventLogResponse
    response = Response(KaitaiStream(BytesIO(EVENT_LOG)))
    response._read()

    def read():
        r = Response(KaitaiStream(BytesIO(EVENT_LOG)))
        r._read()

    def write():
        response._write(KaitaiStream(BytesIO(bytearray(len(EVENT_LOG)))))

    return [("event_log_response_read", read), ("event_log_response_write", write)]


# A three-phase response frame of 20 bytes, and blocks of 12 and of 1,000 intervals
# over 2 channels: the cost of an interval is the same in both.
THREE_PHASE_FRAME = bytes.fromhex("8105") + bytes(range(18))


def three_phase_block(count):
    return (bytes.fromhex("80510100" "0807" "02" "010203" "040506") + count.to_bytes(2, "little")
            + b"".join(bytes([i & 0xFF, 0, 0, 0, 2 * i & 0xFF, 1, 0, 0, i & 0xFF, 0x80]) for i in range(count)))


THREE_PHASE_BLOCK = three_phase_block(12)
THREE_PHASE_BLOCK_1000 = three_phase_block(1000)


def three_phase_cases(m):
    out = []
    if "zarn_profile_three_phase_intervals_response_frame" in m:
        Frame = m["zarn_profile_three_phase_intervals_response_frame"].ZarnProfileThreePhaseIntervalsResponseFrame
        frame = Frame(20, KaitaiStream(BytesIO(THREE_PHASE_FRAME)))
        frame._read()

        def frame_read():
            f = Frame(20, KaitaiStream(BytesIO(THREE_PHASE_FRAME)))
            f._read()

        def frame_write():
            frame._write(KaitaiStream(BytesIO(bytearray(20))))

        out += [("three_phase_frame_read", frame_read), ("three_phase_frame_write", frame_write)]
    if "zarn_profile_three_phase_interval_record_status" in m:
        Status = m["zarn_profile_three_phase_interval_record_status"].ZarnProfileThreePhaseIntervalRecordStatus

        def status_read():
            s = Status(KaitaiStream(BytesIO(b"\x01\x80")))
            s._read()

        out.append(("three_phase_status_read", status_read))
    if "zarn_profile_three_phase_intervals_response_block" in m:
        Block = m["zarn_profile_three_phase_intervals_response_block"].ZarnProfileThreePhaseIntervalsResponseBlock
        blocks = (("three_phase_block", THREE_PHASE_BLOCK), ("three_phase_block_1000", THREE_PHASE_BLOCK_1000))
        for label, content in blocks:
            size = len(content)
            block = Block(KaitaiStream(BytesIO(content)))
            block._read()

            def block_read(content=content):
                b = Block(KaitaiStream(BytesIO(content)))
                b._read()

            def block_write(block=block, size=size):
                block._write(KaitaiStream(BytesIO(bytearray(size))))

            out += [(f"{label}_read", block_read), (f"{label}_write", block_write)]
    return out


def measure(fn, seconds):
    # Calibrate a loop count of about a tenth of the budget, then take the best of five.
    n = 1
    while True:
        t = time.perf_counter()
        for _ in range(n):
            fn()
        dt = time.perf_counter() - t
        if dt > seconds / 10:
            break
        n *= 2
    best = dt
    for _ in range(5):
        t = time.perf_counter()
        for _ in range(n):
            fn()
        best = min(best, time.perf_counter() - t)
    return n / best


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--impl", choices=["ext", "reference"], default="ext")
    ap.add_argument("--only", default="", help="run only operations whose name starts with this")
    ap.add_argument("--seconds", type=float, default=0.5, help="rough time budget per operation")
    ap.add_argument("--no-gc", action="store_true", help="pause the cyclic collector while timing")
    ap.add_argument("--compare", action="store_true",
                    help="time the extension modules and the plain Python baseline in turn, and their ratio")
    ap.add_argument("--rounds", type=int, default=3, help="rounds per line with --compare")
    ap.add_argument("--generic", action="store_true",
                    help="the extension modules on their generic path, as where the layout probes fail "
                         "(ZARN_FORCE_GENERIC=1 set before they load)")
    args = ap.parse_args()
    if args.generic:
        os.environ["ZARN_FORCE_GENERIC"] = "1"
    if args.no_gc:
        gc.disable()

    def timed(fn):
        # Each line starts with nothing left for the collector from what came before.
        gc.collect()
        return measure(fn, args.seconds)

    ours = all_cases(load("reference" if args.impl == "reference" and not args.compare else "ext"))
    if not args.compare:
        for name, fn in ours:
            if name.startswith(args.only):
                print(f"{name} {timed(fn):.0f} ops/s", flush=True)
        return
    baseline = dict(all_cases(load("reference")))
    for name, fn in ours:
        if not name.startswith(args.only) or name not in baseline:
            continue
        best_ours = best_baseline = 0.0
        for _ in range(args.rounds):
            best_ours = max(best_ours, timed(fn))
            best_baseline = max(best_baseline, timed(baseline[name]))
        print(f"{name} {best_ours:.0f} ops/s, baseline {best_baseline:.0f} ops/s, "
              f"{best_ours / best_baseline:.2f}x", flush=True)


def all_cases(mods):
    cases = []
    if "zarn_frame" in mods:
        cases += frame_cases(mods)
    if "zarn_message" in mods:
        cases += message_cases(mods)
    if "zarn_profile_log_1_response" in mods:
        cases += profile_log_cases(mods)
    if "zarn_event_log_response" in mods:
        cases += event_log_cases(mods)
    return cases + three_phase_cases(mods)


if __name__ == "__main__":
    main()
