# CTest cases of d5813-conform (added below).
