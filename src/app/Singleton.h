#pragma once

// Base of every manager and per-game object. Constructing one stores it in the class's global
// instance pointer and destroying it clears that pointer, so callers reach the instance through
// T::Instance() and test it for null where its presence selects behaviour (a Server only while
// this process hosts, a RaceLevel only while a race runs, ...).
template <typename T>
class Singleton {
public:
    // The cast to T is made here, on a finished object: made in the constructor, before T
    // exists, it is undefined for a T with virtual functions.
    static T* Instance() { return s_instance ? static_cast<T*>(s_instance) : nullptr; }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton() { s_instance = this; }
    ~Singleton() { s_instance = nullptr; }

private:
    static inline Singleton* s_instance = nullptr;
};
