#pragma once
// Traffic entries: what one pane of the port traffic viewer keeps.
//
// An entry is one block of bytes (a received chunk, a valid frame, a sent block)
// with its length, the end offset (bytes of all entries up to and including it) and
// a sequence number shared by the three panes of a viewer window. Byte positions
// count the bytes of all entries one after the other from 0; the position equal to
// the total is the end. The bytes of all entries lie in one store, one after the
// other (no object per entry or byte).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace meterlink {

struct TrafficEntry {
    uint32_t Length = 0;
    uint32_t EndOffset = 0;
    uint32_t Sequence = 0;
};

class TrafficEntryList {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }
    const TrafficEntry& Entry(int i) const { return entries_[size_t(i)]; }
    // The bytes of entry i (Length bytes); nullptr outside the list.
    const uint8_t* Bytes(int i) const;
    // The byte at position p (0 <= p < total).
    uint8_t ByteAt(uint32_t p) const { return bytes_[p]; }
    const uint8_t* Data() const { return bytes_.data(); }

    // Appends an entry of count bytes with the given sequence number. False (nothing
    // added) when the list cannot take it: no bytes, the total would pass 4 GiB, or no memory.
    bool Append(const uint8_t* bytes, uint32_t count, uint32_t sequence);
    void Clear();

private:
    std::vector<TrafficEntry> entries_;
    std::vector<uint8_t> bytes_;
};

// The list operations; indexes outside the list give 0.
uint32_t EntriesTotalBytes(const TrafficEntryList& list);
uint32_t EntryLength(const TrafficEntryList& list, int i);
uint32_t EntryEnd(const TrafficEntryList& list, int i);
uint32_t EntrySequence(const TrafficEntryList& list, int i);
// 0 for i <= 0; else the end offset of entry i - 1 (an i beyond the last counts as the last).
uint32_t EntryStart(const TrafficEntryList& list, int i);
// The entry that holds position p (bisection over the end offsets); a position equal
// to an entry's end belongs to the next one; at or beyond the total, the last entry.
int EntryIndexAt(const TrafficEntryList& list, uint32_t p);
// Start of the display line that holds p for lines of n bytes (every entry starts a line).
uint32_t LineStartAt(const TrafficEntryList& list, uint32_t p, int n);
// Index of the entry with exactly this sequence number, -1 when none (bisection).
int FindSequence(const TrafficEntryList& list, uint32_t sequence);

} // namespace meterlink
