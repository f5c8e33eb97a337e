// The editor interface an effect may attach to present its own window.
// Dav attaches none; the dispatcher still forwards the editor requests to an
// attached editor so that a derived effect can have one.
#pragma once

#include <cstdint>

struct ERect;

class AEffEditor {
public:
    virtual ~AEffEditor() {}
    // Stores null in *rect: an editor without a window has no rectangle.
    virtual std::int32_t getRect(ERect** rect);
    virtual std::int32_t open(void* window);
    virtual void close() {}
    virtual void idle();
    virtual void update() {}
    virtual void postUpdate() { updateFlag = 1; }

protected:
    void* systemWindow = nullptr;
    std::int32_t updateFlag = 0;
};
