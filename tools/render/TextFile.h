#pragma once

#include "UserError.h"

#include <juce_core/juce_core.h>

namespace duzozod
{
    // The text of a file that the tool reads, as the framework reads a text file: UTF-8, with or
    // without its byte-order mark, or UTF-16 with one. Throws a UserError that names the source
    // when the bytes are not valid UTF-8: the framework's strings read past their end on some
    // malformed sequences, which its own check lets through.
    juce::String textOf (const juce::MemoryBlock& bytes, const juce::String& sourceName);
}
