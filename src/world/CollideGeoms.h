#pragma once

class Geom;

// Tests two geoms against each other directly: no space, no category test, no contact joints.
// At most 1 contact when either is a sensor, else at most 12. When there is a contact, a's owner
// is touched with b's owner and then b's owner with a's, at the first contact's position and
// normal (null owners are skipped). A ray against a triangle mesh records the hit triangle
// either way round. Returns the number of contacts (0 when either wrapper holds no geom or is a
// space).
int CollideGeoms(Geom& a, Geom& b);
