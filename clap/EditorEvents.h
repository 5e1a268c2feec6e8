// What the editor did that the host must hear of (a gesture's start or end, a value set), queued
// from the main thread to whichever thread the host next hands its output events, without a lock
// or an allocation. Standard C++ only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace clapplugin
{
    struct EditorEvent
    {
        enum class Kind : std::uint8_t
        {
            gestureBegin,
            value,
            gestureEnd
        };

        Kind kind;
        int parameter; // the parameter table's index
        float value;   // the plain value, for Kind::value
    };

    // One writer (the main thread) and one reader at a time (the audio thread while the plug-in
    // processes, the main thread in a flush otherwise; the host never runs the two at once).
    class EditorEvents
    {
    public:
        // False when the queue is full: the host has not taken the editor's events for a long
        // while. The values themselves are already in force; only the host's record misses them.
        bool push (const EditorEvent& event) noexcept
        {
            const auto tail = written.load (std::memory_order_relaxed);
            if (tail - read.load (std::memory_order_acquire) == capacity)
                return false;
            slots[tail % capacity] = event;
            written.store (tail + 1, std::memory_order_release);
            return true;
        }

        std::optional<EditorEvent> pop() noexcept
        {
            const auto head = read.load (std::memory_order_relaxed);
            if (head == written.load (std::memory_order_acquire))
                return std::nullopt;
            const auto event = slots[head % capacity];
            read.store (head + 1, std::memory_order_release);
            return event;
        }

    private:
        // Far more than a user's hand makes between two of the host's blocks or flushes.
        static constexpr std::uint32_t capacity = 1024;

        std::array<EditorEvent, capacity> slots {};
        std::atomic<std::uint32_t> written { 0 }, read { 0 };
    };
}
