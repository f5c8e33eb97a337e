/*
 * Editor defaults: repeated postUpdate calls collapse into one update at the next idle.
 */
#include "host_binding/AEffEditor.h"

std::int32_t AEffEditor::getRect(ERect** rect) {
    *rect = nullptr;
    return 0;
}

std::int32_t AEffEditor::open(void* window) {
    systemWindow = window;
    return 0;
}

void AEffEditor::idle() {
    if (updateFlag) {
        // Cleared first, so a postUpdate made inside update survives until the next idle.
        updateFlag = 0;
        update();
    }
}
