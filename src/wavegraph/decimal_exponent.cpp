#include "wavegraph/decimal_exponent.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "wavegraph/pow10_table.h"

namespace d5813 {
namespace {

// Unsigned integer of up to 2304 bits: enough for m * 2^e against 10^k over
// the whole double range.
class BigUint {
public:
    explicit BigUint(uint64_t v) {
        limb_[0] = static_cast<uint32_t>(v);
        limb_[1] = static_cast<uint32_t>(v >> 32);
    }

    void mul(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& l : limb_) {
            const uint64_t p = static_cast<uint64_t>(l) * factor + carry;
            l = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
    }

    void mul_pow5(int j) {
        for (; j >= 13; j -= 13) mul(1220703125u);  // 5^13
        for (; j > 0; --j) mul(5u);
    }

    void shl(int bits) {
        const int words = bits / 32;
        const int rest = bits % 32;
        for (int i = kLimbs - 1; i >= 0; --i) {
            const int from = i - words;
            uint32_t v = from >= 0 ? limb_[from] << rest : 0;
            if (rest && from - 1 >= 0) v |= limb_[from - 1] >> (32 - rest);
            limb_[i] = v;
        }
    }

    friend int compare(const BigUint& a, const BigUint& b) {
        for (int i = kLimbs - 1; i >= 0; --i) {
            if (a.limb_[i] != b.limb_[i]) return a.limb_[i] < b.limb_[i] ? -1 : 1;
        }
        return 0;
    }

private:
    static constexpr int kLimbs = 72;
    std::array<uint32_t, kLimbs> limb_{};
};

// d = m * 2^e, read from the bits: no libm call, so nothing runs on x87
// under whatever precision control the host has set.
struct Binary {
    uint64_t m;
    int e;
};

Binary decompose(double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (field == 0) return {fraction, -1074};  // subnormal
    return {fraction | (uint64_t{1} << 52), field - 1075};
}

// Sign of m * 2^e - 10^k, exactly: 10^k = 5^k * 2^k.
int compare_exact(Binary d, int k) {
    BigUint lhs(d.m), rhs(1);
    if (k >= 0) {
        rhs.mul_pow5(k);
    } else {
        lhs.mul_pow5(-k);
    }
    const int shift = d.e - k;  // lhs * 2^shift against rhs
    if (shift >= 0) {
        lhs.shl(shift);
    } else {
        rhs.shl(-shift);
    }
    return compare(lhs, rhs);
}

// Sign of d - 10^k for a positive finite d. The double nearest 10^k decides
// unless d is that double or one of its two neighbours.
int compare_pow10(double d, int k) {
    if (k < kPow10Min) return 1;   // 10^k lies below every positive double
    if (k > kPow10Max) return -1;  // and above every finite one
    const Around& around = kAround[k - kPow10Min];
    if (d > around.above) return 1;
    if (d < around.below) return -1;
    return compare_exact(decompose(d), k);
}

}  // namespace

int decimal_exponent_exact(double d) {
    int k = (binary_exponent(d) * 315653) >> 20;
    while (compare_pow10(d, k + 1) >= 0) ++k;
    while (compare_pow10(d, k) < 0) --k;
    return k >= 0 ? k : k + 1;
}

}  // namespace d5813
