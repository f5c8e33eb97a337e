// The events a CLAP host and plug-in exchange within process and flush:
// every event opens with a header giving its size, its sample offset within
// the block, its space (0 for the interface's own) and its type; the lists
// are the host's, read (or, for output, added to) within the call that
// passes them. A host gives input events in the order of their offsets.
#pragma once

#include <cstdint>

#include "clap/ClapBase.h"

namespace dav::clap {

struct EventHeader {
    std::uint32_t size;  // the whole event's, this header included
    std::uint32_t time;  // the sample offset within the block
    std::uint16_t spaceId;
    std::uint16_t type;
    std::uint32_t flags;
};

inline constexpr std::uint16_t kCoreEventSpace = 0;

// Header flags.
enum EventFlags : std::uint32_t {
    kEventIsLive = 1u << 0,
    kEventDontRecord = 1u << 1,
};

// Types in the core space.
enum EventType : std::uint16_t {
    kEventNoteOn = 0,
    kEventNoteOff = 1,
    kEventNoteChoke = 2,
    kEventNoteEnd = 3,
    kEventNoteExpression = 4,
    kEventParamValue = 5,
    kEventParamMod = 6,
    kEventParamGestureBegin = 7,
    kEventParamGestureEnd = 8,
    kEventTransport = 9,
    kEventMidi = 10,
    kEventMidiSysex = 11,
    kEventMidi2 = 12,
};

// A parameter set to a plain value, for all voices where note, port,
// channel and key are -1 (Dav has no voices: it applies every one).
struct EventParamValue {
    EventHeader header;
    Id paramId;
    void* cookie;  // what the parameter's information gave, or null
    std::int32_t noteId;
    std::int16_t portIndex, channel, key;
    double value;
};

// A modulation on top of a parameter's value: Dav's parameters declare none.
struct EventParamMod {
    EventHeader header;
    Id paramId;
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex, channel, key;
    double amount;
};

// A user's adjustment begun or ended (types kEventParamGestureBegin, End).
struct EventParamGesture {
    EventHeader header;
    Id paramId;
};

struct InputEvents {
    void* ctx;
    std::uint32_t(DAV_CLAP_CALL* size)(const InputEvents* list);
    // Null for an index the list has not.
    const EventHeader*(DAV_CLAP_CALL* get)(const InputEvents* list, std::uint32_t index);
};

struct OutputEvents {
    void* ctx;
    // The list copies the event; false where it could not.
    bool(DAV_CLAP_CALL* tryPush)(const OutputEvents* list, const EventHeader* event);
};

}  // namespace dav::clap
