## kinds = double_kinds (): every kind of value Octave may hold a double
## array as, one row each {code of a value, its kind (typeinfo)}, several
## values of a kind where they differ in what a call must get right. Magic
## integers and the null matrix live only in the call that spells them, so
## each value is given as code. If Octave stores a value differently, a
## case no longer tests what it says: the callers check the kind.
function kinds = double_kinds ()
  kinds = {
    "diag ([1+1i 2 3])",                 "complex diagonal matrix"
    "eye (4) * (1+2i)",                  "complex diagonal matrix"
    "eye (3)(1,:) * (1+1i)",             "complex diagonal matrix"  # a row of one stays diagonal
    "diag ([1+1i -2i], 3, 5)",           "complex diagonal matrix"
    "diag ([NaN+1i, Inf, -0-0i, 4])",    "complex diagonal matrix"
    "eye (64) * (0.5-1i)",               "complex diagonal matrix"
    "diag ([1 -2 3])",                   "diagonal matrix"
    "eye (3)(:,[2 1 3])",                "permutation matrix"
    "1:5",                               "double_range"
    "0:0.25:2",                          "double_range"
    "find ([1 0 1 1 0 1])",              "lazy_index"
    "1+2i",                              "complex scalar"
    "complex (3, 0)",                    "complex scalar"
    "[1+1i 2 3; 4 5-2i 6]",              "complex matrix"
    "complex ([1 2 3], [0 0 0])",        "complex matrix"
    "2.5",                               "scalar"
    "[1 2 3; 4 5 6]",                    "matrix"
    "9007199254740993",                  "magic_int"    # 2^53 + 1: the double 2^53
    "9007199254740992",                  "magic_int"
    "10000000000000000",                 "magic_int"
    "-10000000000000000",                "magic_int"
    "9223372036854775807",               "magic_int"    # the double 2^63
    "-9223372036854775808",              "magic_int"
    "9223372036854775808",               "magic_uint"
    "18446744073709551615",              "magic_uint"   # the double 2^64
    "[]",                                "null_matrix"
  };
endfunction
