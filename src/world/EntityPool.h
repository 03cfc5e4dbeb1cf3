#pragma once

#include <boost/pool/object_pool.hpp>

#include <cstddef>
#include <new>
#include <utility>

// The entity manager keeps one of these per entity kind, behind this common base.
class EntityPoolBase {
public:
    virtual ~EntityPoolBase() = default;

protected:
    EntityPoolBase() = default;
    EntityPoolBase(const EntityPoolBase&) = delete;
    EntityPoolBase& operator=(const EntityPoolBase&) = delete;
};

// The storage of one entity kind. Entities come and go by the hundred in a game (every shot is
// one), so they live in blocks that the pool hands out and takes back: the first block holds 32
// and each further block twice the one before. A freed entity goes back in address order, so the
// next one takes the lowest free address. Entities still alive when the pool goes are destroyed
// with it.
template <class T>
class EntityPool final : public EntityPoolBase {
public:
    static constexpr std::size_t FirstBlock = 32;

    EntityPool() : m_pool(FirstBlock) {}

    // A new T built from args in the pool; null when no memory is left. A constructor that
    // throws gives its element back before the exception passes on.
    template <class... Args>
    T* New(Args&&... args)
    {
        void* memory = (m_pool.malloc)();
        if (!memory) return nullptr;
        try {
            return ::new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            (m_pool.free)(static_cast<T*>(memory));
            throw;
        }
    }

    // Destroys an entity made by this pool and takes its memory back. False (nothing done) for
    // null or for memory this pool did not hand out.
    bool Delete(T* entity)
    {
        if (!entity || !m_pool.is_from(entity)) return false;
        m_pool.destroy(entity);
        return true;
    }

    bool Owns(const T* entity) const { return entity && m_pool.is_from(const_cast<T*>(entity)); }

private:
    boost::object_pool<T> m_pool;
};
