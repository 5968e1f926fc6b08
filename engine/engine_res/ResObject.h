#pragma once
// Base of every loaded resource: images (.dt0), animations (.dt1) and maps (.dt2).

#include <atomic>
#include <cstdint>
#include <string>

class CInputStream;
class COutputStream;

enum ResKind : int {
    kResKindImage = 1,
    kResKindAnim = 3,
    kResKindMap = 4,
};

class ResObject {
public:
    virtual ~ResObject();
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int kind() const = 0;
    // Reads the resource; the reader decides what damaged content leaves behind.
    virtual void load(CInputStream& in, const char* name) = 0;
    virtual void save(COutputStream* out) = 0;
    virtual int64_t id() const = 0;
    virtual void setName(const std::string& name) { name_ = name; }
    virtual const std::string& name() const { return name_; }

    // Excerpts bound to the object; garbage collection spares an object in use.
    void retain() { useCount_.fetch_add(1); }
    void releaseUse();
    int32_t useCount() const { return useCount_.load(); }

protected:
    int64_t id_ = 0;

private:
    std::atomic<int32_t> useCount_{0};
    std::string name_;
};
