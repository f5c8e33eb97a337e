#include "vst3/ChangePoints.h"

namespace dav::vst3face {

void ChangePoints::gather(vst3::IParameterChanges* changes) {
    count_ = 0;
    if (changes == nullptr) return;
    const std::int32_t queues = changes->getParameterCount();
    int programs = 0;  // the program change's cursors, kept at the end
    for (std::int32_t i = 0; i < queues && count_ < kMostQueues; ++i) {
        vst3::IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) continue;
        const Parameter p = parameterOf(queue->getParameterId());
        if (p == kParameterCount) continue;
        Cursor c{queue, p, 0, queue->getPointCount(), false, 0, 0.0};
        advance(c);
        if (p == kProgram) {
            cursors_[count_++] = c;
            ++programs;
            continue;
        }
        // Before the program change's, which move up one.
        for (int at = count_; at > count_ - programs; --at) cursors_[at] = cursors_[at - 1];
        cursors_[count_ - programs] = c;
        ++count_;
    }
}

std::int32_t ChangePoints::nextOffset() const {
    std::int32_t next = kNone;
    for (int i = 0; i < count_; ++i)
        if (cursors_[i].pending && cursors_[i].offset < next) next = cursors_[i].offset;
    return next;
}

void ChangePoints::advance(Cursor& c) {
    c.pending = false;
    while (!c.pending && c.next < c.count) {
        std::int32_t offset = 0;
        double value = 0.0;
        if (c.queue->getPoint(c.next++, offset, value) != vst3::kResultOk) continue;
        // kNone stays free to mean none left: a point there applies after the
        // block all the same.
        c.offset = offset < kNone ? offset : kNone - 1;
        c.value = value;
        c.pending = true;
    }
}

}  // namespace dav::vst3face
