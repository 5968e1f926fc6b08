/*
 * Holds the one pasteboard in a function-local static built on first use; replacing it destroys
 * the old object, ending references to it.
 */
#include "platform/Pasteboard.h"

namespace {

std::unique_ptr<Pasteboard>& current() {
    static std::unique_ptr<Pasteboard> pasteboard = std::make_unique<MemoryPasteboard>();
    return pasteboard;
}

}  // namespace

Pasteboard& generalPasteboard() {
    return *current();
}

void setGeneralPasteboard(std::unique_ptr<Pasteboard> pasteboard) {
    current() = pasteboard ? std::move(pasteboard) : std::make_unique<MemoryPasteboard>();
}
