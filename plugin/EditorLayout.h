// Where the editor's controls sit, in pixels, around its content block centred in the editor, in
// standard C++: the editor lays itself out from here, and the LV2 editor test points at its
// controls at the editor's own size from here, as a user's pointer would.
#pragma once

namespace editorLayout
{
    constexpr int editorWidth = 900;
    constexpr int editorHeight = 560;

    // The content block: the card and everything on it, centred in the editor at whatever size.
    constexpr int contentWidth = 760;
    constexpr int contentHeight = 455;

    constexpr int knobSize = 80;
    constexpr int knobColumnSpacing = 144;
    constexpr int firstKnobX = 52;
    constexpr int knobRowY[] = { 107, 253 };
    constexpr int knobsPerRow = 5;
    constexpr int captionWidth = 112;
    constexpr int captionHeight = 26;
    constexpr int captionGapBelowKnob = 3;

    constexpr int selectorY = 374;
    constexpr int selectorWidth = 285;
    constexpr int selectorHeight = 38;
    constexpr int typeBoxX = 74;
    constexpr int lfoBoxX = 401;

    struct Point
    {
        int x, y;
    };

    constexpr Point contentOrigin (int width, int height) noexcept
    {
        return { (width - contentWidth) / 2, (height - contentHeight) / 2 };
    }

    // Where the content block sits at the editor's own size.
    constexpr Point fixedOrigin = contentOrigin (editorWidth, editorHeight);

    struct Box
    {
        int x, y, width, height;

        constexpr int centreX() const noexcept { return x + width / 2; }
        constexpr int centreY() const noexcept { return y + height / 2; }
    };

    // Each control in editor coordinates, with the content block at that origin. Knobs go by the
    // editor's knob order (the parameters' order).
    constexpr Box knob (int knobIndex, Point origin = fixedOrigin) noexcept
    {
        return { origin.x + firstKnobX + (knobIndex % knobsPerRow) * knobColumnSpacing,
                 origin.y + knobRowY[knobIndex / knobsPerRow], knobSize, knobSize };
    }

    constexpr Box knobCaption (int knobIndex, Point origin = fixedOrigin) noexcept
    {
        const Box k = knob (knobIndex, origin);
        return { k.x + (knobSize - captionWidth) / 2, k.y + knobSize + captionGapBelowKnob, captionWidth, captionHeight };
    }

    constexpr Box typeSelector (Point origin = fixedOrigin) noexcept
    {
        return { origin.x + typeBoxX, origin.y + selectorY, selectorWidth, selectorHeight };
    }

    constexpr Box lfoSelector (Point origin = fixedOrigin) noexcept
    {
        return { origin.x + lfoBoxX, origin.y + selectorY, selectorWidth, selectorHeight };
    }
}
