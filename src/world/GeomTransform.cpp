#include "world/GeomTransform.h"

#include "app/Log.h"

#include <ode/ode.h>

// The transform geom is marked deprecated in favour of geom offsets, but a transform is what
// gives its child a GeomData of its own while contacts report the carrier.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

GeomTransform::~GeomTransform() { GeomTransform::Destroy(); }

bool GeomTransform::CreateEmpty(Space* space)
{
    GeomTransform::Destroy();
    dSpaceID spaceId = nullptr;
    if (!BeginCreate(space, "GeomTransform::Create", spaceId)) return false;
    Adopt(dCreateGeomTransform(spaceId));
    dGeomTransformSetCleanup(GetId(), 0);
    dGeomTransformSetInfo(GetId(), 1);
    return true;
}

bool GeomTransform::Create(Space* space, std::unique_ptr<Geom> child)
{
    return CreateEmpty(space) && SetGeom(std::move(child));
}

bool GeomTransform::Create(Space* space, Geom* child) { return CreateEmpty(space) && SetGeom(child); }

void GeomTransform::ClearGeom()
{
    if (m_child) {
        if (GetId()) dGeomTransformSetGeom(GetId(), nullptr);
        m_child->m_transform = nullptr;
        m_child = nullptr;
    }
    m_ownedChild.reset();
}

bool GeomTransform::Attach(Geom* child)
{
    if (child && child == m_child) return true;
    ClearGeom();
    if (!child) return true;
    const char* problem = nullptr;
    if (!GetId())
        problem = "a child for a transform that has not been created";
    else if (child == this)
        problem = "itself as its child";
    else if (child->m_transform)
        problem = "a child that is already in a transform";
    else if (child->GetId() && dGeomGetSpace(child->GetId()))
        problem = "a child that is in a space";
    else if (child->GetId() && dGeomGetBody(child->GetId()))
        problem = "a child that has a body";
    if (problem) {
        qlog::Printf("ERROR: GeomTransform::SetGeom refused %s\n", problem);
        return false;
    }
    m_child = child;
    child->m_transform = this;
    if (child->GetId()) dGeomTransformSetGeom(GetId(), child->GetId());
    return true;
}

bool GeomTransform::SetGeom(std::unique_ptr<Geom> child)
{
    if (!Attach(child.get())) return false;  // a refused child is deleted here
    m_ownedChild = std::move(child);
    return true;
}

bool GeomTransform::SetGeom(Geom* child) { return Attach(child); }

void GeomTransform::DetachChild(Geom& child)
{
    if (m_child != &child) return;
    if (GetId()) dGeomTransformSetGeom(GetId(), nullptr);
    child.m_transform = nullptr;
    m_child = nullptr;
    // An owned child that destroys its own geom is still deleted with the transform.
}

void GeomTransform::Destroy()
{
    ClearGeom();
    Geom::Destroy();
}
