// The host's parameter changes for one process call, walked in time: each
// point applies from its sample offset within the block, so the face renders
// the block in pieces between the offsets where any of Dav's parameters
// changes, and several points of one parameter each apply from their own.
// Points apply as steps, not ramps: Dav applies a change from the next
// sample, unsmoothed, in every face.
//
// At one offset a program change applies after the points of the other
// parameters, whatever the queues' order, so that a preset chosen wins over
// the values the host's controls held before it: Ardour sends those at the
// program change's offset, in queues after its own.
//
// A host should send each queue's points in the order of their offsets
// within the block; one that does not has each point applied where its turn
// comes (a point whose offset has passed applies at once), and a point past
// the block applies after it. Queues of other identifiers are skipped, and
// so is a point the queue cannot give.
//
// Made for the audio thread: a fixed number of queues held, nothing
// allocated, locked or thrown; the queues are the host's, read within the
// call that passes them.
#pragma once

#include <cstdint>
#include <limits>

#include "vst3/Parameters.h"
#include "vst3/Vst3Processing.h"

namespace dav::vst3face {

class ChangePoints {
public:
    // More queues than parameters, for a host that splits one parameter's
    // points over several; any beyond are not read.
    static constexpr int kMostQueues = 16;
    static constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();

    // The queues of Dav's parameters among `changes` (null: none).
    void gather(vst3::IParameterChanges* changes);

    // The offset of the next point not yet applied; kNone when none is left.
    std::int32_t nextOffset() const;

    // Every point not yet applied whose offset is `offset` or before, each
    // queue's in its order, the program change's queues last, as
    // apply(Parameter, double normalised).
    template <typename Apply>
    void applyUpTo(std::int32_t offset, Apply&& apply) {
        for (int i = 0; i < count_; ++i) {
            Cursor& c = cursors_[i];
            while (c.pending && c.offset <= offset) {
                apply(c.parameter, c.value);
                advance(c);
            }
        }
    }

private:
    struct Cursor {
        vst3::IParamValueQueue* queue;
        Parameter parameter;
        std::int32_t next, count;  // the point to read next, and how many the queue has
        bool pending;              // offset and value hold a point not yet applied
        std::int32_t offset;
        double value;
    };

    void advance(Cursor& c);

    Cursor cursors_[kMostQueues] = {};
    int count_ = 0;
};

}  // namespace dav::vst3face
