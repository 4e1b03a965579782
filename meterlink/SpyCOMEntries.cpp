/*
 * Keeps traffic entries back to back in one byte buffer, beside records of each entry's length,
 * running end offset and sequence. Append extends both together, and an entry's start is taken
 * from the end of the one before it. Position lookups bisect those ends, and line starts are
 * counted afresh from each entry's start.
 */
#include "SpyCOMEntries.h"

#include <new>

namespace meterlink {

const uint8_t* TrafficEntryList::Bytes(int i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    const TrafficEntry& e = entries_[size_t(i)];
    // Points into the shared buffer, so a later Append or Clear can invalidate it.
    return bytes_.data() + (e.EndOffset - e.Length);
}

bool TrafficEntryList::Append(const uint8_t* bytes, uint32_t count, uint32_t sequence)
{
    if (!bytes || count == 0)
        return false;
    // Summed in 64 bits so that a total too large for the 32-bit offsets is refused instead of
    // wrapping.
    const uint64_t total = uint64_t(EntriesTotalBytes(*this)) + count;
    if (total > UINT32_MAX)
        return false;
    try {
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        try {
            entries_.push_back(TrafficEntry{count, uint32_t(total), sequence});
        } catch (const std::bad_alloc&) {
            // Takes the bytes back out, keeping the buffer's size equal to the last EndOffset.
            bytes_.resize(bytes_.size() - count);
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TrafficEntryList::Clear()
{
    entries_.clear();
    entries_.shrink_to_fit();
    bytes_.clear();
    bytes_.shrink_to_fit();
}

uint32_t EntriesTotalBytes(const TrafficEntryList& list)
{
    return list.IsEmpty() ? 0 : list.Entry(list.Count() - 1).EndOffset;
}

uint32_t EntryLength(const TrafficEntryList& list, int i)
{
    return i >= 0 && i < list.Count() ? list.Entry(i).Length : 0;
}

uint32_t EntryEnd(const TrafficEntryList& list, int i)
{
    return i >= 0 && i < list.Count() ? list.Entry(i).EndOffset : 0;
}

uint32_t EntrySequence(const TrafficEntryList& list, int i)
{
    return i >= 0 && i < list.Count() ? list.Entry(i).Sequence : 0;
}

uint32_t EntryStart(const TrafficEntryList& list, int i)
{
    if (i <= 0 || list.IsEmpty())
        return 0;
    // An index past the end gives the last entry's start.
    if (i > list.Count() - 1)
        i = list.Count() - 1;
    return EntryEnd(list, i - 1);
}

// A position on a boundary belongs to the later entry: with ends 4, 10, 15, p = 4 gives 1, while
// the total, 15, stays in entry 2.
int EntryIndexAt(const TrafficEntryList& list, uint32_t p)
{
    const int count = list.Count();
    if (p == 0 || count < 2)
        return 0;
    int lo = 0, hi = count - 1;
    int mid = lo + (hi - lo) / 2;
    while (hi > lo + 1) {
        if (EntryEnd(list, mid) > p)
            hi = mid;
        else
            lo = mid;
        mid = lo + (hi - lo) / 2;
    }
    return EntryEnd(list, lo) <= p ? hi : lo;
}

uint32_t LineStartAt(const TrafficEntryList& list, uint32_t p, int n)
{
    const uint32_t total = EntriesTotalBytes(list);
    if (p > total)
        p = total;
    if (n <= 0)
        return p;
    const uint32_t s = EntryStart(list, EntryIndexAt(list, p));
    // With an entry starting at 4 and n = 4, p = 9 gives 4 + 4 * (5 / 4) = 8.
    return s + uint32_t(n) * ((p - s) / uint32_t(n));
}

// Needs sequences ascending through the list; returns -1 if none matches or the list is empty.
int FindSequence(const TrafficEntryList& list, uint32_t sequence)
{
    int lo = 0, hi = list.Count() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const uint32_t s = list.Entry(mid).Sequence;
        if (s == sequence)
            return mid;
        if (s < sequence)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

} // namespace meterlink
