#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace gui {

// A copy of a list of pointers to walk while the list changes (listeners that come and go, children that
// are added or deleted); up to N entries need no heap, so walks made every frame allocate nothing.
template <typename T, size_t N = 8>
class PointerSnapshot {
public:
    template <typename List>
    explicit PointerSnapshot(const List& list) : size_(list.size()) {
        if (size_ > N) {
            heap_.assign(list.begin(), list.end());
        } else {
            std::copy(list.begin(), list.end(), inline_);
        }
    }
    PointerSnapshot(const PointerSnapshot&) = delete;
    PointerSnapshot& operator=(const PointerSnapshot&) = delete;

    T* const* begin() const { return size_ > N ? heap_.data() : inline_; }
    T* const* end() const { return begin() + size_; }

private:
    T* inline_[N];
    std::vector<T*> heap_;
    size_t size_;
};

}  // namespace gui
