// Ardour's inline display, the small picture of a plug-in it draws in a
// mixer strip, as far as Dav offers it. Debian ships no header for it;
// these declarations are ours, laid out as the extension's are.
//
// A plug-in that has one answers extension_data for kInterfaceUri with an
// InlineDisplayInterface. The host calls its render outside real time
// (mostly on its GUI thread), with the largest size it can show; the
// plug-in picks its size within that and returns a surface it owns, or
// null. The surface's pixels are 32-bit ARGB, alpha premultiplied, each a
// native-endian word (as cairo's image surfaces hold them), rows `stride`
// bytes apart; every pointer render returned stays valid until cleanup.
// A host that shows the picture may give the feature kQueueDrawUri, whose
// data is an InlineDisplayRequest: run may call its queue_draw to ask for
// the picture to be drawn again.
#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>

namespace inlinedisplay {

constexpr const char* kInterfaceUri = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
constexpr const char* kQueueDrawUri = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

struct Surface {
    unsigned char* data;
    int width, height;
    int stride;  // bytes from one row to the next
};

struct InlineDisplayInterface {
    Surface* (*render)(LV2_Handle instance, std::uint32_t maxWidth, std::uint32_t maxHeight);
};

struct InlineDisplayRequest {
    void* handle;                      // the host's, passed back to queue_draw
    void (*queue_draw)(void* handle);  // callable from run
};

}  // namespace inlinedisplay
