/*
 * Builds 4x4 transforms for row vectors (v * M). Each builder starts from a default Matrix and
 * overwrites only the entries it needs, with translation in row 3. operator* composes two
 * transforms so that the left factor acts first. TransformCoord applies the result to a point and
 * divides by w.
 */
#include "render/matrix.h"

#include <cmath>

namespace serenade::render {

Matrix MatrixIdentity() {
  return Matrix{};
}

Matrix MatrixScaling(float sx, float sy, float sz) {
  Matrix m;
  m.m[0][0] = sx;
  m.m[1][1] = sy;
  m.m[2][2] = sz;
  return m;
}

Matrix MatrixTranslation(float x, float y, float z) {
  Matrix m;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

Matrix MatrixRotationX(float a) {
  Matrix m;
  const float c = std::cos(a), s = std::sin(a);
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  return m;
}

Matrix MatrixRotationY(float a) {
  Matrix m;
  const float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][2] = -s;
  m.m[2][0] = s;
  m.m[2][2] = c;
  return m;
}

// With v' = v * M, x' = x*c - y*s and y' = x*s + y*c, so at a = pi/2 the point (1, 0, 0) goes to
// (0, 1, 0).
Matrix MatrixRotationZ(float a) {
  Matrix m;
  const float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
  return MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
}

namespace {
Vec3 Sub(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero-length vector comes back unchanged instead of dividing by zero. MatrixLookAtLH gets such
// a vector when up is parallel to the view direction, and its x axis is then zero.
Vec3 Normalise(Vec3 v) {
  const float len = std::sqrt(Dot(v, v));
  return len > 0 ? Vec3{v.x / len, v.y / len, v.z / len} : v;
}
}  // namespace

// The camera axes fill the columns, so v * M dots the point with each axis, and row 3 subtracts
// the eye's own projection. For eye (0, 0, -5) looking at the origin with up (0, 1, 0): z = (0, 0,
// 1), x = (1, 0, 0), y = (0, 1, 0) and m[3][2] = 5.
Matrix MatrixLookAtLH(Vec3 eye, Vec3 at, Vec3 up) {
  const Vec3 z = Normalise(Sub(at, eye));
  const Vec3 x = Normalise(Cross(up, z));
  const Vec3 y = Cross(z, x);
  Matrix m;
  m.m[0][0] = x.x, m.m[0][1] = y.x, m.m[0][2] = z.x;
  m.m[1][0] = x.y, m.m[1][1] = y.y, m.m[1][2] = z.y;
  m.m[2][0] = x.z, m.m[2][1] = y.z, m.m[2][2] = z.z;
  m.m[3][0] = -Dot(x, eye);
  m.m[3][1] = -Dot(y, eye);
  m.m[3][2] = -Dot(z, eye);
  return m;
}

Matrix MatrixOrthoLH(float w, float h, float zn, float zf) {
  Matrix m;
  m.m[0][0] = 2.0f / w;
  m.m[1][1] = 2.0f / h;
  // Together with m[3][2] this gives z' = (z - zn) / (zf - zn), so with zn = 1 and zf = 11 a depth
  // of 6 maps to 0.5.
  m.m[2][2] = 1.0f / (zf - zn);
  m.m[3][2] = zn / (zn - zf);
  return m;
}

Matrix MatrixOrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf) {
  Matrix m;
  m.m[0][0] = 2.0f / (r - l);
  m.m[1][1] = 2.0f / (t - b);
  m.m[2][2] = 1.0f / (zf - zn);
  // x = l maps to -1 and x = r maps to 1; the same holds for y with b and t.
  m.m[3][0] = (l + r) / (l - r);
  m.m[3][1] = (t + b) / (b - t);
  m.m[3][2] = zn / (zn - zf);
  return m;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      out.m[i][j] = sum;
    }
  return out;
}

Vec3 TransformCoord(Vec3 v, const Matrix& m) {
  const float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
  const float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
  const float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
  const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
  // A w of 0 returns the undivided result rather than dividing by zero.
  if (w == 0.0f) return {x, y, z};
  return {x / w, y / w, z / w};
}

}  // namespace serenade::render
