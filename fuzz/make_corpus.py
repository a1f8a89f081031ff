#!/usr/bin/env python3
"""Writes the committed seed inputs of the fuzz targets, one file per case,
into fuzz/corpus/<target>/ (files of other names there are left alone).

Each case is written as the targets read it: FuzzedDataProvider takes every
integer from the end of the input, its bytes most significant first, so the
values are laid out in the order the target consumes them and the whole is
reversed. Change this with the decoders of fuzz_gateway.cpp,
fuzz_gateway_cols.cpp, fuzz_kernels.cpp and fuzz_doubles.h.

  fuzz/make_corpus.py [CORPUS_DIR]
"""
import os
import sys


class Input:
    def __init__(self):
        self.stream = []

    def integer(self, lo, hi, value, size=8):
        """ConsumeIntegralInRange<T>(lo, hi) returning value; size is sizeof(T)."""
        assert lo <= value <= hi
        span, raw = hi - lo, value - lo
        count = 0
        while count < size and (span >> (8 * count)) > 0:
            count += 1
        self.stream += [(raw >> (8 * (count - 1 - i))) & 0xFF for i in range(count)]
        return self

    def byte(self, value):
        return self.integer(0, 255, value, 1)

    def flag(self, value):  # ConsumeBool
        return self.byte(1 if value else 0)

    def count(self, small, most, value):  # fuzzdoubles::consumeCount
        self.integer(0, 3, 0 if value > small else 1, 4)
        return self.integer(0, most if value > small else small, value)

    # fuzzdoubles::consumeDouble, one helper per kind.
    def bits(self, u):
        return self.integer(0, 15, 0, 4).integer(0, 2**64 - 1, u)

    def zero(self, negative=False):
        return self.integer(0, 15, 1, 4).flag(negative)

    def inf(self, negative=False):
        return self.integer(0, 15, 2, 4).flag(negative)

    def quiet_nan(self, payload):
        return self.integer(0, 15, 3, 4).integer(0, 2**64 - 1, payload)

    def subnormal(self, u):
        return self.integer(0, 15, 5, 4).integer(0, 2**64 - 1, u)

    def huge(self, u, top=False):
        return self.integer(0, 15, 6, 4).integer(0, 2**64 - 1, u).flag(top)

    def whole(self, v):
        return self.integer(0, 15, 7, 4).integer(-64, 191, int(v), 4)

    def eighths(self, v):  # v a multiple of 1/8
        whole = int(v // 1)
        return self.integer(0, 15, 10, 4).integer(-64, 191, whole, 4).integer(
            0, 7, int((v - whole) * 8), 4)

    def number(self, v):
        return self.whole(v) if v == int(v) else self.eighths(v)

    def numbers(self, values):
        for v in values:
            self.number(v)
        return self

    def data(self):
        return bytes(reversed(self.stream))


def sweep(count, scale=1):
    """count small whole and fractional numbers of both signs."""
    return [((7 * i) % 29 - 14) * scale / 8 for i in range(count)]


NONFINITE = lambda d: (d.inf().inf(True).quiet_nan(0x123).zero(True).subnormal(1)  # noqa: E731
                       .huge(0xfffffffffffff, True).bits(0xfff0000000000000 | 77).whole(3))

# ---- fuzz_kernels: complex, N, K, then the bins and the samples. ----


def kernels(complex_, n, k):
    return Input().flag(complex_).count(40, 4096, n).count(40, 300, k)


KERNELS = {
    "real_8_2": kernels(False, 8, 2).numbers([1, 2.5] + sweep(8)),
    "complex_5_30": kernels(True, 5, 30).numbers(sweep(30, 3) + sweep(10)),
    "one_sample": kernels(False, 1, 5).numbers([0, 1, -1, 0.5, 3] + [2]),
    "empty_signal": kernels(False, 0, 3).numbers([1, 2, 3]),
    "no_bins": kernels(True, 10, 0).numbers(sweep(20)),
    # Long signals from a short pool of values, which repeats; the bin counts
    # fill the widest blocks and leave a partial one.
    "long": kernels(False, 4001, 61).numbers(sweep(61, 5) + sweep(23)),
    "long_complex": kernels(True, 3000, 113).numbers(sweep(113, 7) + sweep(31)),
    "nonfinite": NONFINITE(kernels(True, 9, 8).numbers([1, 2])),
    # Two NaNs of different payloads meet in the first step.
    "nan_payloads_differ": kernels(False, 6, 4).numbers([1, 2, 3, 0.5])
    .quiet_nan(0x1).quiet_nan(0x8000000000000002).numbers([1, 2, 3, 4]),
}

# ---- fuzz_gateway: the call, each input's shape, then the elements. ----
DOUBLE, SINGLE, INT32, UINT8 = (0, 0), (134, 0), (134, 1), (134, 2)
CHAR, LOGICAL, CELL, STRUCT, SPARSE = (135, 0), (136, 0), (137, 0), (138, 0), (139, 0)
SPARSE_LOGICAL, FUNCTION_HANDLE = (136, 0xF0), (138, 0xF0)


def call(shapes, nlhs=1, interleaved=False, create_fails=False, malloc_fails=False):
    """shapes: (class, rows, columns, complex) per input."""
    d = Input().integer(0, 4, len(shapes), 4).integer(0, 3, nlhs, 4).flag(interleaved)
    d.integer(0, 7, 0 if create_fails else 5, 4).integer(0, 7, 0 if malloc_fails else 5, 4)
    for (cls, numeric), rows, cols, complex_ in shapes:
        d.byte(cls).byte(numeric).count(4, 64, rows).count(8, 512, cols).flag(complex_)
    return d


def row(n, complex_=False):
    return (DOUBLE, 1, n, complex_)


GATEWAY = {
    "no_inputs": lambda **f: call([], **f),
    "one_input": lambda **f: call([row(4)], **f).numbers([1, 2, 3, 4]),
    "row_two_bins": lambda **f: call([row(8), row(2)], **f).numbers(sweep(8) + [1, 2.5]),
    "column_complex": lambda **f: call([(DOUBLE, 4, 1, True), row(3)], **f)
    .numbers(sweep(8) + [0, 1.5, 3]),
    "matrix_3x4": lambda **f: call([(DOUBLE, 3, 4, False), (DOUBLE, 2, 1, False)], **f)
    .numbers(sweep(12) + [2, 3]),
    "rows_no_bins": lambda **f: call([(DOUBLE, 3, 5, False), row(0)], **f).numbers(sweep(15)),
    "empty_x_empty_bins": lambda **f: call([(DOUBLE, 0, 0, False), (DOUBLE, 0, 0, False)], **f),
    # x takes 1000 values, a whole number of rounds of the 40, so the bins
    # start again at the first.
    "long_complex": lambda **f: call([row(500, True), row(7)], **f)
    .numbers([1, 2, 3.5, 10, 100, 150, 190.875] + sweep(33)),
    "nonfinite": lambda **f: NONFINITE(call([row(8, True), row(3)], **f)),
    "no_memory": lambda **f: call([row(4), row(2)], create_fails=True, **f)
    .numbers([1, 2, 3, 4, 1, 2]),
    "single_bins": lambda **f: call([row(4), (SINGLE, 1, 2, False)], **f).numbers([1, 2, 3, 4]),
}
FLAVOURED = {name: case for name, case in GATEWAY.items()}
GATEWAY_ONE_FLAVOUR = {
    "empty_x_with_bins": call([row(0), row(2)]).numbers([1, 2]),
    "interleaved_no_pair_memory": call([row(4, True), row(2)], interleaved=True,
                                       malloc_fails=True).numbers(sweep(8) + [1, 2]),
    # A NaN whose quieted bits are the stand-in host's fill of a new array.
    "nan_payload_like_unwritten": call([row(4), row(2)]).numbers([1])
    .quiet_nan(0xdeadbeef).numbers([2, 3, 1, 2]),
    "cell_bins": call([row(8), (CELL, 1, 2, False)]).numbers(sweep(8)),
    "char_x": call([(CHAR, 1, 5, False), row(1)]).numbers([1]),
    "sparse_x": call([(SPARSE, 2, 3, False), row(1)]).numbers([1]),
    "struct_logical": call([(STRUCT, 1, 1, False), (LOGICAL, 1, 2, False)]),
    "sparse_logical_x": call([(SPARSE_LOGICAL, 1, 4, False), row(2)]).numbers([1, 3]),
    "function_handle_bins": call([row(4), (FUNCTION_HANDLE, 1, 1, False)]).numbers([1, 2, 3, 4]),
    "int_bins": call([row(4), (INT32, 1, 2, False)]).numbers([1, 2, 3, 4]),
    "three_outputs_four_inputs": call([row(4), row(2), row(1), (UINT8, 2, 2, False)], nlhs=3)
    .numbers(sweep(8)),
}


# ---- fuzz_gateway_cols: the call, each input's dimensions, then the elements. ----


def cols_call(shapes, nlhs=1, interleaved=False, create_fails=False, malloc_fails=False):
    """shapes: (class, dims, complex) per input, 2 to 5 dimensions."""
    d = Input().integer(0, 4, len(shapes), 4).integer(0, 3, nlhs, 4).flag(interleaved)
    d.integer(0, 7, 0 if create_fails else 5, 4).integer(0, 7, 0 if malloc_fails else 5, 4)
    for (cls, numeric), dims, complex_ in shapes:
        d.byte(cls).byte(numeric).integer(2, 5, len(dims))
        for size in dims:
            d.count(4, 512, size)
        d.flag(complex_)
    return d


def bins(*dims):
    return (DOUBLE, dims, False)


GATEWAY_COLS = {
    "columns_3x5": lambda **f: cols_call([(DOUBLE, (3, 5), False), bins(1, 2)], **f)
    .numbers(sweep(15) + [1, 2.5]),
    "row_one_signal": lambda **f: cols_call([(DOUBLE, (1, 6), True), bins(3, 1)], **f)
    .numbers(sweep(12) + [0, 1.5, -2]),
    "scalar": lambda **f: cols_call([(DOUBLE, (1, 1), False), bins(1, 3)], **f)
    .numbers([3, 1, 2, 0.5]),
    # Signals along the third dimension, dimensions of 1 before and after.
    "nd_1x1x4x3x1": lambda **f: cols_call([(DOUBLE, (1, 1, 4, 3, 1), True), bins(2, 2)], **f)
    .numbers(sweep(24) + [1, 2, 3.5, 4]),
    "nd_2x3x2": lambda **f: cols_call([(DOUBLE, (2, 3, 2), False), bins(1, 5)], **f)
    .numbers(sweep(12) + [1, 2, 0, -1, 2.5]),
    # Many short signals, as many bins as fill a stack's lanes or fewer.
    "many_frames": lambda **f: cols_call([(DOUBLE, (7, 40), False), bins(1, 2)], **f)
    .numbers(sweep(40) + [1, 3]),
    "many_frames_complex": lambda **f: cols_call([(DOUBLE, (9, 33), True), bins(1, 9)], **f)
    .numbers(sweep(37) + [1, 2, 3, 4, 5, 6.5, 7, 8, 0]),
    "no_signals": lambda **f: cols_call([(DOUBLE, (4, 0), False), bins(1, 2)], **f).numbers([1, 2]),
    "no_bins": lambda **f: cols_call([(DOUBLE, (3, 2, 2), False), bins(0, 0)], **f)
    .numbers(sweep(12)),
    "nonfinite": lambda **f: NONFINITE(cols_call([(DOUBLE, (4, 2), True), bins(1, 3)], **f)),
    "no_memory": lambda **f: cols_call([(DOUBLE, (2, 2), False), bins(1, 2)], create_fails=True,
                                       **f).numbers([1, 2, 3, 4, 1, 2]),
}
GATEWAY_COLS_ONE_FLAVOUR = {
    # Signals along the last dimension and one bin: Y's last dimension is
    # 1, which the host drops.
    "nd_last_dimension_one_bin": cols_call([(DOUBLE, (1, 1, 4), False), bins(1, 1)])
    .numbers([1, 2, 3, 4, 2]),
    "empty_signals_with_bins": cols_call([(DOUBLE, (0, 3), False), bins(1, 2)]).numbers([1, 2]),
    "empty_signals_no_signals": cols_call([(DOUBLE, (0, 3, 0), False), bins(1, 2)])
    .numbers([1, 2]),
    "interleaved_no_pair_memory": cols_call([(DOUBLE, (2, 2), True), bins(1, 2)],
                                            interleaved=True, malloc_fails=True)
    .numbers(sweep(8) + [1, 2]),
    "one_input": cols_call([(DOUBLE, (2, 2), False)]).numbers([1, 2, 3, 4]),
    "two_outputs": cols_call([(DOUBLE, (2, 2), False), bins(1, 1)], nlhs=2).numbers([1, 2, 3, 4, 1]),
    "char_x": cols_call([(CHAR, (1, 5), False), bins(1, 1)]).numbers([1]),
    "sparse_x": cols_call([(SPARSE, (2, 3), False), bins(1, 1)]).numbers([1]),
    "sparse_logical_x": cols_call([(SPARSE_LOGICAL, (1, 4), False), bins(1, 2)]).numbers([1, 3]),
    "single_x": cols_call([(SINGLE, (2, 2, 2), False), bins(1, 1)]).numbers([1]),
    "int_bins": cols_call([(DOUBLE, (2, 2), False), (INT32, (1, 2), False)]).numbers([1, 2, 3, 4]),
    "uint8_bins": cols_call([(DOUBLE, (2, 2), False), (UINT8, (1, 2), False)]).numbers([1, 2, 3, 4]),
    "logical_bins": cols_call([(DOUBLE, (2, 2), False), (LOGICAL, (2, 1, 2), False)])
    .numbers([1, 2, 3, 4]),
    "cell_bins": cols_call([(DOUBLE, (4, 2), False), (CELL, (1, 2), False)]).numbers(sweep(8)),
    "struct_x": cols_call([(STRUCT, (1, 1), False), bins(1, 1)]).numbers([1]),
    "function_handle_bins": cols_call([(DOUBLE, (2, 2), False), (FUNCTION_HANDLE, (1, 1), False)])
    .numbers([1, 2, 3, 4]),
    "sparse_bins": cols_call([(DOUBLE, (2, 2), False), (SPARSE, (1, 2), False)])
    .numbers([1, 2, 3, 4]),
}


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "corpus")
    files = {"kernels": {name: d.data() for name, d in KERNELS.items()}, "gateway": {}}
    for name, case in FLAVOURED.items():
        files["gateway"][name] = case().data()
        files["gateway"][name + "_interleaved"] = case(interleaved=True).data()
    files["gateway"].update({name: d.data() for name, d in GATEWAY_ONE_FLAVOUR.items()})
    files["gateway_cols"] = {}
    for name, case in GATEWAY_COLS.items():
        files["gateway_cols"][name] = case().data()
        files["gateway_cols"][name + "_interleaved"] = case(interleaved=True).data()
    files["gateway_cols"].update({name: d.data() for name, d in GATEWAY_COLS_ONE_FLAVOUR.items()})
    for target, cases in files.items():
        os.makedirs(os.path.join(top, target), exist_ok=True)
        for name, data in cases.items():
            with open(os.path.join(top, target, name), "wb") as f:
                f.write(data)
    print(", ".join(f"{len(c)} {t} inputs" for t, c in files.items()), "in", top)


if __name__ == "__main__":
    main()
