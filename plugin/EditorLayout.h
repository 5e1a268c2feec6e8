// Where the editor's controls sit, in pixels of its fixed-size window, in standard C++: the editor
// lays itself out from here, and the LV2 editor test points at its controls from here as a user's
// pointer would.
#pragma once

namespace editorLayout
{
    constexpr int editorWidth = 900;
    constexpr int editorHeight = 560;

    // The content block: the card and everything on it, centred in the editor.
    constexpr int contentWidth = 760;
    constexpr int contentHeight = 455;
    constexpr int contentX = (editorWidth - contentWidth) / 2;
    constexpr int contentY = (editorHeight - contentHeight) / 2;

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

    struct Box
    {
        int x, y, width, height;

        constexpr int centreX() const noexcept { return x + width / 2; }
        constexpr int centreY() const noexcept { return y + height / 2; }
    };

    // The knob of the editor's knob order (the parameters' order), in editor coordinates.
    constexpr Box knob (int knobIndex) noexcept
    {
        return { contentX + firstKnobX + (knobIndex % knobsPerRow) * knobColumnSpacing,
                 contentY + knobRowY[knobIndex / knobsPerRow], knobSize, knobSize };
    }

    constexpr Box knobCaption (int knobIndex) noexcept
    {
        const Box k = knob (knobIndex);
        return { k.x + (knobSize - captionWidth) / 2, k.y + knobSize + captionGapBelowKnob, captionWidth, captionHeight };
    }

    constexpr Box typeSelector() noexcept { return { contentX + typeBoxX, contentY + selectorY, selectorWidth, selectorHeight }; }
    constexpr Box lfoSelector() noexcept { return { contentX + lfoBoxX, contentY + selectorY, selectorWidth, selectorHeight }; }
}
