/*
 * Tests the drive shapers through the processor's static foldTypeProcess (input, drive, type) and
 * softClip, with no processor built. The tests check: the bypass at tiny, negative or NaN drive;
 * key values of each curve against exact or three-figure references; how out-of-range types and
 * drives are treated; that Warps saturation may exceed 1 inside the shaper; and that every curve
 * stays finite for inputs up to ±8 and drives from 0 to 1.
 */
#include "EngineFormulas.h"
#include "ProcessorSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using P = DuzozodFiltersAudioProcessor;
using processor_support::infinity;
using processor_support::notANumber;

namespace
{
    // Exact references: a few single-precision roundings and the maths library's last bits.
    constexpr float exactTolerance = 2.0e-6f;
    // Values quoted to three significant figures.
    constexpr float quotedTolerance = 6.0e-4f;

    using engine::DriveType;
}

TEST (DriveShapers, AtZeroDriveEveryTypeOnlyLimits)
{
    // Types -1 and 7 lie outside the named range. Drives of 0, 0.0001, a negative value and NaN
    // must each reduce every type to the limiter: clamp to ±1, with non-finite input becoming 0.
    for (int type = -1; type <= 7; ++type)
        for (float drive : { 0.0f, 0.0001f, -0.5f, notANumber })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " drive " << drive);
            EXPECT_EQ (P::foldTypeProcess (0.5f, drive, type), 0.5f);
            EXPECT_EQ (P::foldTypeProcess (1.7f, drive, type), 1.0f);
            EXPECT_EQ (P::foldTypeProcess (-2.5f, drive, type), -1.0f);
            EXPECT_EQ (P::foldTypeProcess (notANumber, drive, type), 0.0f);
            EXPECT_EQ (P::foldTypeProcess (-infinity, drive, type), 0.0f);
        }
}

TEST (DriveShapers, KeyValuesOfEachCurve)
{
    // 7/9 is softClip at 1 and 172/171 is its peak, as SoftClipShape checks; the Warps fold and
    // Plaits rows scale these.
    const float sevenNinths = 7.0f / 9.0f;
    const float peak = 172.0f / 171.0f;

    const struct
    {
        int type;
        // A row of type, drive, input, expected output and tolerance. The drive 1.7 and type -1
        // rows expect tanh(3.5)/tanh(7) ≈ 0.998, the value Braids gives at drive 1 and x 0.5, so
        // drive clamps to 1 and -1 behaves as Braids.
        float drive, x, expected, tolerance;
    } cases[] = {
        // just above the bypass threshold
        { DriveType::braidsOverdrive, 0.00011f, 0.5f, 0.607f, quotedTolerance },
        { DriveType::warpsSaturation, 0.00011f, 1.0f, 0.330f, quotedTolerance },
        // a drive above 1 acts as 1
        { DriveType::braidsOverdrive, 1.7f, 0.5f, (float) (std::tanh (3.5) / std::tanh (7.0)), exactTolerance },
        // out-of-range indices: 7 is "Clean", -1 is "Braids Overdrive"
        { 7, 1.0f, 0.3f, 0.3f, 0.0f },
        { -1, 1.0f, 0.5f, (float) (std::tanh (3.5) / std::tanh (7.0)), exactTolerance },
        { DriveType::clean, 1.0f, 0.3f, 0.3f, 0.0f },
        { DriveType::clean, 1.0f, -2.5f, -1.0f, 0.0f },
        { DriveType::braidsOverdrive, 1.0f, 1.0f, 1.0f, exactTolerance },
        { DriveType::braidsOverdrive, 1.0f, -1.0f, -1.0f, exactTolerance },
        { DriveType::braidsOverdrive, 1.0f, 0.5f, 0.998f, quotedTolerance },
        { DriveType::plaitsOverdrive, 1.0f, 0.0f, 0.0980f, quotedTolerance },
        { DriveType::plaitsOverdrive, 1.0f, 1.0f, 0.82f * peak, exactTolerance },
        { DriveType::plaitsOverdrive, 1.0f, -1.0f, -0.82f * peak, exactTolerance },
        { DriveType::warpsSaturation, 1.0f, 1.0f, 1.0f, exactTolerance },
        { DriveType::warpsSaturation, 1.0f, -1.0f, -1.0f, exactTolerance },
        { DriveType::warpsSaturation, 1.0f, 0.1f, 0.992f, quotedTolerance },
        { DriveType::warpsSaturation, 0.5f, 1.0f, 1.23f, 5.0e-3f },
        { DriveType::warpsFold, 1.0f, 0.0f, 0.65f * sevenNinths, exactTolerance },
        { DriveType::warpsFold, 1.0f, 1.0f, 0.65f * sevenNinths, exactTolerance },
        { DriveType::warpsFold, 1.0f, -1.0f, 0.65f * sevenNinths, exactTolerance },
        { DriveType::warpsFold, 1.0f, 0.25f, -0.65f * sevenNinths, exactTolerance },
        { DriveType::warpsFold, 1.0f, -0.25f, -0.65f * sevenNinths, exactTolerance },
        { DriveType::warpsFold, 0.5f, 1.0f, 0.384f, quotedTolerance },
        { DriveType::warpsFold, 0.5f, -1.0f, 0.766f, quotedTolerance },
        { DriveType::vcfClip, 1.0f, 1.0f, 0.95f / 5.5f, exactTolerance },
        { DriveType::vcfClip, 1.0f, 0.1f, 0.1f, exactTolerance },
        { DriveType::vcfClip, 0.5f, 1.0f, 0.95f / 3.25f, exactTolerance },
        { DriveType::plaitsShape, 0.3f, 1.0f, sevenNinths, exactTolerance },
        { DriveType::plaitsShape, 0.9f, -1.0f, -sevenNinths, exactTolerance },
        { DriveType::plaitsShape, 1.0f, 0.5f, 0.789f, quotedTolerance },
        { DriveType::plaitsShape, 0.5f, 0.5f, 0.652f, quotedTolerance },
    };

    // EXPECT_NEAR with a zero tolerance passes only on equality, so the clean and type 7 rows must
    // return the input bit for bit.
    for (const auto& c : cases)
        EXPECT_NEAR (P::foldTypeProcess (c.x, c.drive, c.type), c.expected, c.tolerance)
            << "type " << c.type << " drive " << c.drive << " x " << c.x;
}

TEST (DriveShapers, WarpsSaturationIsNotLimitedInsideTheShaper)
{
    // At drive 0.5 an input of 1 rises past 1.2, and at drive 0.9 to about 2.09, so any limit to
    // full scale must come after foldTypeProcess.
    EXPECT_GT (P::foldTypeProcess (1.0f, 0.5f, DriveType::warpsSaturation), 1.2f);
    EXPECT_NEAR (P::foldTypeProcess (1.0f, 0.9f, DriveType::warpsSaturation), 2.09f, 5.0e-3f);
}

TEST (DriveShapers, SoftClipShape)
{
    // softClip reaches 1 at 3, sits at 172/171 from 4 upward, is odd-symmetric, and maps
    // non-finite input to 0.
    EXPECT_EQ (P::softClip (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (P::softClip (1.0f), 7.0f / 9.0f);
    EXPECT_FLOAT_EQ (P::softClip (4.0f), 172.0f / 171.0f);
    EXPECT_FLOAT_EQ (P::softClip (10.0f), 172.0f / 171.0f);
    EXPECT_FLOAT_EQ (P::softClip (-10.0f), -172.0f / 171.0f);
    EXPECT_EQ (P::softClip (notANumber), 0.0f);
    EXPECT_EQ (P::softClip (infinity), 0.0f);
    EXPECT_EQ (P::softClip (-infinity), 0.0f);
}

TEST (DriveShapers, EveryCurveStaysFiniteOverItsWholeInputAndDriveRange)
{
    // Float steps accumulate rounding, so grid points only approximate multiples of the step. The
    // check needs only finiteness, over about 1600 inputs for each of 21 drives and 7 types.
    for (int type = 0; type <= 6; ++type)
        for (float drive = 0.0f; drive <= 1.0f; drive += 0.05f)
            for (float x = -8.0f; x <= 8.0f; x += 0.01f)
                ASSERT_TRUE (std::isfinite (P::foldTypeProcess (x, drive, type)))
                    << "type " << type << " drive " << drive << " x " << x;
}
