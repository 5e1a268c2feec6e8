// Packs of the vector engine's registers worked on together (each operation issued on every
// register in turn), with the operations of VectorEngineLanes.h, the four-lane register of the
// filter recursion in portable code, and the packs of a group of samples. Uses VectorEngineLanes.h
// only.
#pragma once

#include "VectorEngineLanes.h"

#include <cstddef>
#include <cstdint>

namespace engine::lanes
{
    // A mask for float lanes from a comparison of integer lanes.
    template <class A>
    DUZOZOD_ALWAYS_INLINE xsimd::batch_bool<float, A> floatMaskOf (const xsimd::batch_bool<std::int32_t, A>& m) noexcept
    {
        // The comparison of integer lanes gives a mask over integers; it is taken as the mask of
        // the float lanes of the same positions, so that select on float packs can use it beside
        // the integer packs of the same register type.
        return simd::maskAs<float> (m);
    }

    // The portable code's one-lane registers compare to a plain bool, which serves as the float
    // mask unchanged, so the integer comparisons below need one text for both kinds of register.
    DUZOZOD_ALWAYS_INLINE bool floatMaskOf (bool m) noexcept { return m; }

    //==============================================================================
    // A pack of registers worked on together: each operation is issued on every register in turn,
    // so the processor always has that many independent chains to overlap. The lanes run through
    // the registers in order, lane 0 first.
    template <typename Register, int count>
    struct Pack
    {
        static constexpr int numRegisters = count;
        // Lanes in the whole pack: for example, a group of eight samples held in four-lane
        // registers has count 2 and width 8.
        static constexpr int width = LaneTraits<Register>::width * count;
        using Reg = Register;

        // Register i holds lanes i * (lanes per register) onward, which is the order load and
        // store keep in memory.
        Register r[(std::size_t) count];

        // Left as default construction leaves the registers: eachRegister, load and the loops
        // below write every register before it is read.
        Pack() = default;
        explicit Pack (float x) noexcept
        {
            for (auto& reg : r)
                reg = Register (x);
        }

        explicit Pack (double x) noexcept
        {
            for (auto& reg : r)
                reg = Register (x);
        }

        // Reads width consecutive floats: register i from p + i * (lanes per register), so p must
        // hold a whole pack's lanes.
        static Pack load (const float* p) noexcept
        {
            Pack out;
            for (int i = 0; i < count; ++i)
                out.r[i] = LaneTraits<Register>::load (p + i * LaneTraits<Register>::width);
            return out;
        }

        // The mirror of load: width consecutive floats written from p, register by register.
        void store (float* p) const noexcept
        {
            for (int i = 0; i < count; ++i)
                LaneTraits<Register>::store (r[i], p + i * LaneTraits<Register>::width);
        }
    };

    // Integer lanes beside the float lanes of the same register type, register for register, so
    // bitsOf, floatOfBits and the integer comparisons map each lane to the same position.
    template <typename Register, int count>
    struct IntPack
    {
        using Int = typename LaneTraits<Register>::Int;
        static constexpr int width = LaneTraits<Register>::width * count;
        Int r[(std::size_t) count];

        IntPack() = default;
        explicit IntPack (std::int32_t x) noexcept
        {
            for (auto& reg : r)
                reg = Int (x);
        }

        static IntPack load (const std::int32_t* p) noexcept
        {
            IntPack out;
            for (int i = 0; i < count; ++i)
                out.r[i] = LaneTraits<Register>::loadInts (p + i * LaneTraits<Register>::width);
            return out;
        }
    };

    // The masks that comparisons give; it has no constructor, and eachRegister fills every
    // register.
    template <typename Register, int count>
    struct MaskPack
    {
        typename LaneTraits<Register>::Mask r[(std::size_t) count];
    };

    // Above this many registers, packs of one-lane registers go through a loop rather than a line
    // of operations; see eachRegister.
    constexpr int maxUnrolledRegisters = 4;

#if defined(__clang__)
// Keeps the compiler from unrolling the loop that follows, which is what the one-lane path of
// eachRegister relies on.
#define DUZOZOD_NO_UNROLL _Pragma ("clang loop unroll(disable)")
#elif defined(__GNUC__)
#define DUZOZOD_NO_UNROLL _Pragma ("GCC unroll 1")
#else
#define DUZOZOD_NO_UNROLL
#endif

    // The result of applying a function to the registers at each position of the arguments.
    template <typename Out, typename Function, typename First, typename... Rest>
    DUZOZOD_ALWAYS_INLINE Out eachRegister (Function f, const First& first, const Rest&... rest) noexcept
    {
        Out out;
        // The register count comes from the first argument; the operators pass arguments of the
        // same n, so every argument has as many registers.
        constexpr int count = (int) (sizeof (first.r) / sizeof (first.r[0]));
        // A register no larger than a double is taken as a one-lane register; a 128-bit register
        // of four floats, at 16 bytes, is not.
        constexpr bool oneLane = sizeof (first.r[0]) <= sizeof (double); // the portable code's registers
        // For example, a stereo pack of one-lane registers has 16 registers, over the limit of 4,
        // and takes the loop; a group pack of eight-lane registers has one and takes the unrolled
        // path.
        if constexpr (oneLane && count > maxUnrolledRegisters)
        {
            // Many one-lane registers: a loop the compiler may vectorise, rather than a long line of
            // scalar operations that takes it minutes to compile. (Vector registers are always
            // unrolled: a pack of eight SSE2 registers of doubles kept in memory ran at a quarter
            // of the speed.)
            DUZOZOD_NO_UNROLL
            for (int i = 0; i < count; ++i)
                out.r[i] = f (first.r[i], rest.r[i]...);
        }
        else
        {
            for (int i = 0; i < count; ++i)
                out.r[i] = f (first.r[i], rest.r[i]...);
        }
        return out;
    }

// One operator per line below, applied register by register; comparisons give a MaskPack from two
// Packs, the others a pack of their argument's kind.
#define DUZOZOD_PACK_OPERATOR(op, Result, Arg)                                                       \
    template <typename R, int n>                                                                     \
    DUZOZOD_ALWAYS_INLINE Result<R, n> operator op (const Arg<R, n>& a, const Arg<R, n>& b) noexcept \
    {                                                                                                \
        return eachRegister<Result<R, n>> ([] (auto x, auto y) { return x op y; }, a, b);            \
    }

    DUZOZOD_PACK_OPERATOR (+, Pack, Pack)
    DUZOZOD_PACK_OPERATOR (-, Pack, Pack)
    DUZOZOD_PACK_OPERATOR (*, Pack, Pack)
    DUZOZOD_PACK_OPERATOR (==, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (<, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (<=, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (>, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (>=, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (&&, MaskPack, MaskPack)
    DUZOZOD_PACK_OPERATOR (||, MaskPack, MaskPack)
    DUZOZOD_PACK_OPERATOR (+, IntPack, IntPack)
    DUZOZOD_PACK_OPERATOR (-, IntPack, IntPack)
    DUZOZOD_PACK_OPERATOR (&, IntPack, IntPack)
    DUZOZOD_PACK_OPERATOR (^, IntPack, IntPack)
#undef DUZOZOD_PACK_OPERATOR

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> operator/ (const Pack<R, n>& a, const Pack<R, n>& b) noexcept
    {
        // Each register's quotient comes from quotientOf rather than the register's own division
        // operator.
        return eachRegister<Pack<R, n>> ([] (auto x, auto y) { return quotientOf (x, y); }, a, b);
    }

    // Comparisons of integer lanes give masks for the float lanes beside them.
#define DUZOZOD_INT_COMPARISON(op)                                                                                \
    template <typename R, int n>                                                                                  \
    DUZOZOD_ALWAYS_INLINE MaskPack<R, n> operator op (const IntPack<R, n>& a, const IntPack<R, n>& b) noexcept   \
    {                                                                                                             \
        return eachRegister<MaskPack<R, n>> ([] (auto x, auto y) { return floatMaskOf (x op y); }, a, b);         \
    }

    DUZOZOD_INT_COMPARISON (==)
    DUZOZOD_INT_COMPARISON (<)
#undef DUZOZOD_INT_COMPARISON

    // A plain float on either side of an arithmetic operator or a comparison stands for that value
    // in every lane.
#define DUZOZOD_PACK_SCALAR_OPERATOR(op, Result)                                           \
    template <typename R, int n>                                                           \
    DUZOZOD_ALWAYS_INLINE Result<R, n> operator op (const Pack<R, n>& a, float b) noexcept \
    {                                                                                      \
        return a op Pack<R, n> (b);                                                        \
    }                                                                                      \
    template <typename R, int n>                                                           \
    DUZOZOD_ALWAYS_INLINE Result<R, n> operator op (float a, const Pack<R, n>& b) noexcept \
    {                                                                                      \
        return Pack<R, n> (a) op b;                                                        \
    }

    DUZOZOD_PACK_SCALAR_OPERATOR (+, Pack)
    DUZOZOD_PACK_SCALAR_OPERATOR (-, Pack)
    DUZOZOD_PACK_SCALAR_OPERATOR (*, Pack)
    DUZOZOD_PACK_SCALAR_OPERATOR (/, Pack)
    DUZOZOD_PACK_SCALAR_OPERATOR (<, MaskPack)
    DUZOZOD_PACK_SCALAR_OPERATOR (<=, MaskPack)
    DUZOZOD_PACK_SCALAR_OPERATOR (>, MaskPack)
    DUZOZOD_PACK_SCALAR_OPERATOR (>=, MaskPack)
#undef DUZOZOD_PACK_SCALAR_OPERATOR

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> operator- (const Pack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return -x; }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE MaskPack<R, n> operator!(const MaskPack<R, n>& a) noexcept
    {
        return eachRegister<MaskPack<R, n>> ([] (auto x) { return !x; }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE bool anyOf (const MaskPack<R, n>& a) noexcept
    {
        // Each register's mask is asked in turn; once one reports a set lane the || skips the
        // rest, and with no lane set the result stays false.
        bool any = false;
        for (const auto& m : a.r)
            any = any || anyOf (m);
        return any;
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> select (const MaskPack<R, n>& m, const Pack<R, n>& a, const Pack<R, n>& b) noexcept
    {
        // Each register's select picks, lane by lane, from a or b as the mask of that position
        // says.
        return eachRegister<Pack<R, n>> ([] (auto c, auto x, auto y) { return select (c, x, y); }, m, a, b);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE IntPack<R, n> select (const MaskPack<R, n>& m, const IntPack<R, n>& a, const IntPack<R, n>& b) noexcept
    {
        return eachRegister<IntPack<R, n>> ([] (auto c, auto x, auto y) { return select (c, x, y); }, m, a, b);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> clampTo (const Pack<R, n>& value, float lo, float hi) noexcept
    {
        return eachRegister<Pack<R, n>> ([lo, hi] (auto x) { return clampTo (x, lo, hi); }, value);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> multiplyAdd (const Pack<R, n>& a, const Pack<R, n>& b, const Pack<R, n>& c) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x, auto y, auto z) { return multiplyAdd (x, y, z); }, a, b, c);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> scaleByRoundedPower (const Pack<R, n>& p, const Pack<R, n>& shifted) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x, auto y) { return scaleByRoundedPower (x, y); }, p, shifted);
    }

    // A pack of floats as the doubles of the same values, and back, rounding to nearest.
    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE auto toDoubles (const Pack<R, n>& a) noexcept
    {
        using Traits = LaneTraits<R>;
        // Each float register becomes doublesPerRegister double registers, so the lane count stays
        // the same: with two float registers and two doubles per register, out has four.
        Pack<typename Traits::Double, n * Traits::doublesPerRegister> out;
        for (int i = 0; i < n; ++i)
            toDoubles (a.r[i], out.r + i * Traits::doublesPerRegister);
        return out;
    }

    template <typename D, int n>
    DUZOZOD_ALWAYS_INLINE auto toFloats (const Pack<D, n>& a) noexcept
    {
        using Float = typename LaneTraits<D>::Float;
        constexpr int perRegister = LaneTraits<Float>::doublesPerRegister;
        Pack<Float, n / perRegister> out;
        for (int i = 0; i < n / perRegister; ++i)
            out.r[i] = toFloats (a.r + i * perRegister);
        return out;
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE MaskPack<R, n> isFinite (const Pack<R, n>& a) noexcept
    {
        return eachRegister<MaskPack<R, n>> ([] (auto x) { return isFinite (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> finiteOrZero (const Pack<R, n>& a) noexcept
    {
        // Lanes that are NaN or infinite become 0; finite lanes pass unchanged.
        return select (isFinite (a), a, Pack<R, n> (0.0f));
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> limitSample (const Pack<R, n>& a) noexcept
    {
        // Non-finite lanes go to 0 before the clamp: NaN gives 0, 1.5 gives 1, -3 gives -1, and
        // 0.25 stays 0.25.
        return clampTo (finiteOrZero (a), -1.0f, 1.0f);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> floorOf (const Pack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return floorOf (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> unionOfBits (const Pack<R, n>& a, const Pack<R, n>& b) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x, auto y) { return unionOfBits (x, y); }, a, b);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> magnitudeOf (const Pack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return magnitudeOf (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE IntPack<R, n> bitsOf (const Pack<R, n>& a) noexcept
    {
        // Each lane's bit pattern as an integer, which floatOfBits turns back into the same float.
        return eachRegister<IntPack<R, n>> ([] (auto x) { return bitsOf (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> floatOfBits (const IntPack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return floatOfBits (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE IntPack<R, n> truncateToInt (const Pack<R, n>& a) noexcept
    {
        return eachRegister<IntPack<R, n>> ([] (auto x) { return truncateToInt (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> toFloat (const IntPack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return toFloat (x); }, a);
    }

    template <int places, typename R, int n>
    DUZOZOD_ALWAYS_INLINE IntPack<R, n> shiftLeft (const IntPack<R, n>& a) noexcept
    {
        return eachRegister<IntPack<R, n>> ([] (auto x) { return shiftLeft<places> (x); }, a);
    }

    // A pack of twice the lanes as two halves (left channel, right channel), and back.
    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, 2 * n> join (const Pack<R, n>& first, const Pack<R, n>& second) noexcept
    {
        // The first pack's registers fill the lower half and the second's the upper: with n = 1,
        // out.r[0] is first and out.r[1] is second.
        Pack<R, 2 * n> out;
        for (int i = 0; i < n; ++i)
        {
            out.r[i] = first.r[i];
            out.r[n + i] = second.r[i];
        }
        return out;
    }

    template <int half, typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n / 2> halfOf (const Pack<R, n>& both) noexcept
    {
        // Half 0 takes registers 0 to n / 2 - 1 and half 1 the rest, so it undoes join; n must be
        // even.
        Pack<R, n / 2> out;
        for (int i = 0; i < n / 2; ++i)
            out.r[i] = both.r[half * (n / 2) + i];
        return out;
    }

    // Two packs of one channel each, interleaved in memory as left, right, left, right, and back.
    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE void storeInterleaved (const Pack<R, n>& left, const Pack<R, n>& right, float* p) noexcept
    {
        // Each register pair writes 2 * (lanes per register) floats: with four-lane registers,
        // register 0 fills p[0] to p[7] and register 1 fills p[8] to p[15].
        for (int i = 0; i < n; ++i)
            storeInterleaved (left.r[i], right.r[i], p + 2 * LaneTraits<R>::width * i);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE void loadInterleaved (const float* p, Pack<R, n>& left, Pack<R, n>& right) noexcept
    {
        // The mirror of storeInterleaved, reading the same positions, with even floats to left and
        // odd floats to right.
        for (int i = 0; i < n; ++i)
            loadInterleaved (p + 2 * LaneTraits<R>::width * i, left.r[i], right.r[i]);
    }

    //==============================================================================
    // The fast forms of the engine's maths leave NaN in the rare lanes where they cannot be sure
    // of their rounding; those lanes take the exact function's result for their argument.
    using ExactFunction = float (*) (float) noexcept;

    // Never inlined: the lane-by-lane path runs only when some lane is unsettled, and it stays out
    // of the code of the loops that call the fast forms.
    template <typename P>
    DUZOZOD_NEVER_INLINE void settleExactly (P& values, const P& arguments, ExactFunction exact) noexcept
    {
        alignas (32) float valueLanes[P::width], argumentLanes[P::width];
        values.store (valueLanes);
        arguments.store (argumentLanes);
        // A NaN is the only value unequal to itself, so only the unsettled lanes call the exact
        // function; settled lanes keep their fast result.
        for (int lane = 0; lane < P::width; ++lane)
            if (valueLanes[lane] != valueLanes[lane])
                valueLanes[lane] = exact (argumentLanes[lane]);
        values = P::load (valueLanes);
    }

    template <typename P>
    DUZOZOD_ALWAYS_INLINE P exactWhereUnsettled (P fast, const P& arguments, ExactFunction exact) noexcept
    {
        // The comparison costs one operation per register; settleExactly runs only when at least
        // one lane holds NaN.
        if (anyOf (!(fast == fast)))
            settleExactly (fast, arguments, exact);
        return fast;
    }

    template <typename P>
    DUZOZOD_ALWAYS_INLINE P tanhOf (const P& y) noexcept
    {
        return exactWhereUnsettled (maths::settledTanh (y), y, maths::tanh);
    }

    template <typename P>
    DUZOZOD_ALWAYS_INLINE P exp2Of (const P& t) noexcept
    {
        return exactWhereUnsettled (maths::settledExp2 (t), t, maths::exp2);
    }

    //==============================================================================
    // The filter recursion's four lanes in portable code.
    using PortableQuad = Pack<Floats1, 4>;

    // Lane 0 is a and lane 3 is d, the same order that load and store keep in memory.
    DUZOZOD_ALWAYS_INLINE PortableQuad quadOf (Floats1 a, Floats1 b, Floats1 c, Floats1 d) noexcept
    {
        PortableQuad q;
        q.r[0] = a;
        q.r[1] = b;
        q.r[2] = c;
        q.r[3] = d;
        return q;
    }

    // Reads only p[0] and p[1] and sets lanes 2 and 3 to zero; the pointer argument is unnamed and
    // never read, and its type alone chooses this overload.
    DUZOZOD_ALWAYS_INLINE PortableQuad loadLowPairOf (const float* p, PortableQuad*) noexcept
    {
        return quadOf (Floats1 (p[0]), Floats1 (p[1]), Floats1 (0.0f), Floats1 (0.0f));
    }

    // Reads four floats, p[0] to p[3], one per lane.
    DUZOZOD_ALWAYS_INLINE PortableQuad fromArrayOf (const float* p, PortableQuad*) noexcept
    {
        return PortableQuad::load (p);
    }

    DUZOZOD_ALWAYS_INLINE void toArray (const PortableQuad& a, float* p) noexcept { a.store (p); }

    // Writes lanes 0 and 1 only, to p[0] and p[1]; storeHighPair writes lanes 2 and 3 in the same
    // way.
    DUZOZOD_ALWAYS_INLINE void storeLowPair (const PortableQuad& a, float* p) noexcept
    {
        p[0] = a.r[0].v;
        p[1] = a.r[1].v;
    }

    DUZOZOD_ALWAYS_INLINE void storeHighPair (const PortableQuad& a, float* p) noexcept
    {
        p[0] = a.r[2].v;
        p[1] = a.r[3].v;
    }

    // a's lanes 0 and 1 become lanes 0 and 1, and b's lanes 0 and 1 become lanes 2 and 3.
    DUZOZOD_ALWAYS_INLINE PortableQuad joinLowHalves (const PortableQuad& a, const PortableQuad& b) noexcept
    {
        return quadOf (a.r[0], a.r[1], b.r[0], b.r[1]);
    }

    // Lanes 0 and 1 come from a and lanes 2 and 3 from b, each left in its own position.
    DUZOZOD_ALWAYS_INLINE PortableQuad lowOfFirstHighOfSecond (const PortableQuad& a, const PortableQuad& b) noexcept
    {
        return quadOf (a.r[0], a.r[1], b.r[2], b.r[3]);
    }

    // The recursion's register from two lanes in memory (the rest zero) or from an array of four.
    template <typename Quad>
    DUZOZOD_ALWAYS_INLINE Quad loadLowPair (const float* p) noexcept
    {
        // The null pointer of type Quad* is never dereferenced; its type picks which loadLowPairOf
        // overload runs.
        return loadLowPairOf (p, static_cast<Quad*> (nullptr));
    }

    template <typename Quad>
    DUZOZOD_ALWAYS_INLINE Quad fromArray (const float* p) noexcept
    {
        return fromArrayOf (p, static_cast<Quad*> (nullptr));
    }

    //==============================================================================
    // The pipeline's unit of work, a group: eight consecutive samples, of one channel (GroupPack)
    // or of both, the left channel's first (StereoPack). A block's last group may be shorter.
    constexpr int groupSize = 8;

    // Registers per group: a four-lane register needs 2 and an eight-lane one needs 1; a one-lane
    // register needs 8. The lanes per register must divide 8.
    template <typename Register>
    using GroupPack = Pack<Register, groupSize / LaneTraits<Register>::width>;

    // Twice a group's registers, with the left channel's eight samples in the lower half, as join
    // builds it and halfOf<0> takes it.
    template <typename Register>
    using StereoPack = Pack<Register, 2 * groupSize / LaneTraits<Register>::width>;

    // Only a full group of 8 counts: a shorter last group has to go through a scratch array, as
    // OutputStage's storeChannels does, so that no write runs past the block.
    constexpr bool isWholeGroup (int count) { return count == groupSize; }
}
