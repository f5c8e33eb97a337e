/*
 * Keeps a block's events in a fixed array and shows them to a plug-in through two C callbacks,
 * size and get. Each callback finds its list again through ctx, which the constructor points at
 * the object itself. addValue and addRaw append to the same array and refuse once it is full,
 * while the output list's callback only counts.
 */
#include "host/ClapEventList.h"

#include <cstring>

using namespace dav::clap;

ClapEventList::ClapEventList() {
    input_.ctx = this;
    input_.size = [](const InputEvents* list) -> std::uint32_t {
        const auto* self = static_cast<const ClapEventList*>(list->ctx);
        ++self->reads_;
        return static_cast<std::uint32_t>(self->count_);
    };
    input_.get = [](const InputEvents* list, std::uint32_t index) -> const EventHeader* {
        const auto* self = static_cast<const ClapEventList*>(list->ctx);
        ++self->reads_;
        // An index at or past the count gets null, so slots left over from before clear() are
        // never handed out.
        return index < self->count_ ? &self->slots_[index].header : nullptr;
    };
}

bool ClapEventList::addValue(Id param, std::uint32_t time, double value) {
    if (count_ == kMostEvents) return false;
    EventParamValue& e = slots_[count_++].value;
    e = EventParamValue{};
    e.header = EventHeader{sizeof(EventParamValue), time, kCoreEventSpace, kEventParamValue, 0};
    e.paramId = param;
    e.cookie = nullptr;
    // In CLAP, -1 is the wildcard: the value applies to every note, port, channel and key.
    e.noteId = -1;
    e.portIndex = e.channel = e.key = -1;
    e.value = value;
    return true;
}

bool ClapEventList::addRaw(const EventHeader& header, const void* whole) {
    if (count_ == kMostEvents) return false;
    Slot& slot = slots_[count_++];
    // Zeroed first so that an event shorter than a slot leaves no bytes of an earlier event behind
    // it.
    std::memset(&slot, 0, sizeof slot);
    const std::size_t bytes = header.size < sizeof slot ? header.size : sizeof slot;
    std::memcpy(&slot, whole, bytes);
    slot.header = header;
    return true;
}

ClapOutputList::ClapOutputList() {
    output_.ctx = this;
    output_.tryPush = [](const OutputEvents* list, const EventHeader*) {
        ++static_cast<ClapOutputList*>(list->ctx)->pushed_;
        return true;
    };
}
