#include "wavegraph/decimal_exponent.h"

#include <array>
#include <cmath>
#include <cstdint>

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

// Sign of d - 10^k, exactly. d = m * 2^e and 10^k = 5^k * 2^k.
int compare_pow10(double d, int k) {
    int exponent = 0;
    const double fraction = std::frexp(d, &exponent);
    const auto m = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int e = exponent - 53;

    BigUint lhs(m), rhs(1);
    if (k >= 0) {
        rhs.mul_pow5(k);
    } else {
        lhs.mul_pow5(-k);
    }
    const int shift = e - k;  // lhs * 2^shift against rhs
    if (shift >= 0) {
        lhs.shl(shift);
    } else {
        rhs.shl(-shift);
    }
    return compare(lhs, rhs);
}

}  // namespace

int decimal_exponent(double d) {
    const double log = std::log10(d);
    const double floor = std::floor(log);
    // Any libm's log10 is within a few ulps, far inside this margin: away from
    // an integer the double logarithm decides, and d is no power of ten.
    constexpr double kMargin = 1e-9;
    if (log - floor > kMargin && log - floor < 1.0 - kMargin) {
        const int k = static_cast<int>(floor);
        return k >= 0 ? k : k + 1;
    }

    // Close to a power of ten: settle floor(log10 d) exactly.
    int k = static_cast<int>(floor);
    while (k < 308 && compare_pow10(d, k + 1) >= 0) ++k;
    while (k > -324 && compare_pow10(d, k) < 0) --k;
    // Below 1 the cut toward zero moves up, unless d is that power itself.
    return k >= 0 || compare_pow10(d, k) == 0 ? k : k + 1;
}

}  // namespace d5813
