#pragma once

struct Matrix4;

// Places what is drawn next: the device's world transform, and on the shared effect "World" and
// "WorldView" (the world times the device's current view), which every effect of the pool sees.
void SetWorldMatrix(const Matrix4& world);
