#pragma once

#include "world/Geom.h"

#include <memory>

// A geom that places one child geom at the child's own offset and rotation within the
// transform's pose, so a body can carry a shape away from its centre. Contacts name the
// transform (its GeomData reaches the contact rule), not the child. The child is in no space and
// has no body of its own; it is either owned (deleted when replaced or cleared) or borrowed.
class GeomTransform : public Geom {
public:
    GeomTransform() = default;
    ~GeomTransform() override;

    // A transform in the space (or in none) holding child (which may be null).
    bool Create(Space* space, std::unique_ptr<Geom> child);
    bool Create(Space* space, Geom* child);

    // Replaces the child: an owned child is detached and deleted first. A child that is in a
    // space, has a body, or already sits in another transform is logged and refused (the
    // transform then holds none).
    bool SetGeom(std::unique_ptr<Geom> child);
    bool SetGeom(Geom* child);
    void ClearGeom();

    // Clears the child, then destroys the transform's own geom.
    void Destroy() override;

    Geom* GetGeom() const { return m_child; }
    bool OwnsGeom() const { return m_ownedChild != nullptr; }

    // A child that is being destroyed leaves its transform without being deleted.
    void DetachChild(Geom& child);

private:
    // The transform's own geom made anew in the space (or in none), without a child.
    bool CreateEmpty(Space* space);
    bool Attach(Geom* child);

    Geom* m_child = nullptr;
    std::unique_ptr<Geom> m_ownedChild;
};
