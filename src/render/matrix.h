#pragma once
// Matrix maths in the renderer's conventions: row vectors (v' = v * M),
// left-handed coordinates, clip depth from 0 to 1. Products read left to
// right in the order the transforms apply: Scaling * Rotation * Translation.
#include "platform/graphics.h"

namespace serenade::render {

using Matrix = platform::gfx::Mat4;

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

Matrix MatrixIdentity();
Matrix MatrixScaling(float sx, float sy, float sz);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
// Roll about Z, then pitch about X, then yaw about Y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix MatrixLookAtLH(Vec3 eye, Vec3 at, Vec3 up);
Matrix MatrixOrthoLH(float width, float height, float zn, float zf);
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zn, float zf);
Matrix operator*(const Matrix& a, const Matrix& b);
// Transforms a point (w = 1) and divides by the resulting w.
Vec3 TransformCoord(Vec3 v, const Matrix& m);

}  // namespace serenade::render
