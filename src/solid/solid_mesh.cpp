/*
 * Runs the per-vertex spring simulation of a solid mesh and turns it into vertex and triangle
 * arrays for drawing. Load copies the model, takes its bounding box, scales weights and depth by
 * the shake rate and builds the vertex array. AddForce, SetForce and ApplyGrab then write the
 * force arrays, and SpringStep turns those forces into displacement and velocity and writes the
 * vertices. WriteRigid writes the rest positions instead. BuildTriangles copies vertices by index,
 * so it must run after whichever of those wrote them. InvertMatrix is a separate 4x4 helper.
 */
#include "solid/solid_mesh.h"

#include <algorithm>
#include <cmath>

namespace serenade::render {

namespace gfx = platform::gfx;

void SolidMesh::Load(const SolidModel& model) {
  const std::size_t n = model.vertexCount();
  vertexCount = static_cast<std::uint16_t>(n);
  indexCount = static_cast<std::uint16_t>(model.indexCount());
  rest = model.positions;
  indices = model.indices;
  uvs = model.uvs;
  weights = model.weights;
  returnRates = model.returnRates;
  shakeRate = model.shakeRate;
  displacement.assign(3 * n, 0.0f);
  velocity.assign(3 * n, 0.0f);
  force.assign(3 * n, 0.0f);
  forceTimeLeft = 0;
  // Sentinels let the first vertex set both ends; with no vertices the box stays inverted, min
  // above max.
  minX = minY = minZ = 100000;
  maxX = maxY = maxZ = -100000;
  // The box is taken before z is scaled below, so minZ and maxZ hold raw depths.
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = &rest[3 * i];
    minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
    minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
    minZ = std::min(minZ, p[2]), maxZ = std::max(maxZ, p[2]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    weights[i] *= shakeRate;
    rest[3 * i + 2] *= shakeRate * 0.1f;
    // This becomes SpringStep's per-step velocity damping: a rate of 1 gives 0.75, a rate of 0
    // gives 0.85.
    returnRates[i] = 0.85f - returnRates[i] * 0.1f;
  }
  CreateBuffers();
}

void SolidMesh::Release() {
  ReleaseBuffers();
  vertexCount = indexCount = 0;
  rest.clear(), indices.clear(), uvs.clear(), weights.clear(), returnRates.clear();
  displacement.clear(), velocity.clear(), force.clear();
  shakeRate = 0;
  forceTimeLeft = 0;
  fadingOut = false;
}

void SolidMesh::CreateBuffers() {
  // An empty mesh gets no vertex array and buffersLive stays false, so the set skips drawing it.
  if (!vertexCount) return;
  vertices.resize(vertexCount);
  buffersLive = true;
  WriteRigid(0xFFFFFFFF);
}

bool SolidMesh::Displaced() const {
  // Exact comparison: any nonzero component, however small, counts.
  return std::any_of(displacement.begin(), displacement.end(), [](float d) { return d != 0.0f; });
}

void SolidMesh::AddForce(float fx, float fy, float fz, float decay, int timeMs) {
  // The bound walks whole triples only; decay and time replace those of any earlier shake, while
  // the force adds to what remains.
  for (std::size_t i = 0; i + 2 < force.size(); i += 3) {
    force[i] += fx;
    force[i + 1] += fy;
    force[i + 2] += fz;
  }
  forceDecay = decay;
  forceTimeLeft = timeMs;
}

void SolidMesh::SetAutoShake(float periodMs, float power, float angle) {
  autoShake = true;
  autoPeriod = periodMs * 0.15915498f;
  autoPower = power;
  autoAngle = angle;
}

void SolidMesh::ApplyAutoShake(std::uint32_t totalMs) {
  // A period of 0 would divide by zero and spread NaN through the mesh.
  const float f = autoPeriod > 0 ? autoPower * std::sin(static_cast<float>(totalMs) / autoPeriod) * 0.01f : 0.0f;
  // Power 100 and angle 0 at a quarter period give sin 1, f = 1 and force (1, 0, 0).
  autoForce[0] = f * std::cos(autoAngle);
  autoForce[1] = f * std::sin(autoAngle);
  autoForce[2] = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // Displacement is overwritten, not added to, and velocity is left as it was.
    for (int a = 0; a < 3; ++a) displacement[3 * i + a] = weights[i] * autoForce[a];
  }
}

void SolidMesh::SetForce(float x, float y) {
  for (std::size_t i = 0; i + 2 < force.size(); i += 3) {
    force[i] = x;
    force[i + 1] = y;
    force[i + 2] = 0;
  }
}

void SolidMesh::ApplyGrab(float u, float v) {
  // u and v are fractions of the box: u = 0.5 is the horizontal middle.
  const float gx = minX + (maxX - minX) * u;
  const float gy = minY + (maxY - minY) * v;
  const float k = shakeRate * 6.6666665f;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const float dx = rest[3 * i] - gx, dy = rest[3 * i + 1] - gy;
    const float d = std::sqrt(dx * dx + dy * dy);
    // The vertex under the grab point has no direction to be pulled in.
    if (d <= 0.0f) continue;
    // The pull rises to 0.3 at d = 0.03, then falls with distance: d = 0.5 gives 3, and d >= 1
    // gives 0.
    const float amount = std::max(0.0f, d < 0.03f ? d * 10.0f : (1.0f - d) * 6.0f);
    // The force points from the grab point toward the vertex.
    force[3 * i] += dx / d * k * amount;
    force[3 * i + 1] += dy / d * k * amount;
  }
}

void SolidMesh::SpringStep(float frameFactor, int frameMs, std::uint32_t color) {
  // The cap keeps one long frame from overshooting: at factor 3, q = 0.27.
  const float f = std::min(frameFactor, 3.0f);
  const float q = f * f * 0.030000001f;
  const std::size_t n = weights.size();
  if (vertices.size() != n) vertices.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float c = -weights[i];
    float* d = &displacement[3 * i];
    float* vel = &velocity[3 * i];
    const float* fo = &force[3 * i];
    const float* r = &rest[3 * i];
    gfx::Vertex& out = vertices[i];
    // Vertices with weight zero or above stay at rest; only negative weights move.
    if (c <= 0) {
      out.x = r[0], out.y = r[1], out.z = r[2];
    } else {
      // The x push has the opposite sign to y and z.
      const float push[3] = {c * fo[0] * -0.02f, c * fo[1] * 0.02f, c * fo[2] * 0.02f};
      // The clamp applies before the velocity update: c = 0.5 keeps d within ±0.15 at that point.
      const float limit = 0.3f * c;
      for (int a = 0; a < 3; ++a) {
        d[a] = std::clamp(d[a] + push[a], -limit, limit);
        // The spring pulls velocity back in proportion to displacement; the return rate then damps
        // it.
        vel[a] -= d[a] * 3.3333333f * q;
        d[a] += vel[a];
        vel[a] *= returnRates[i];
      }
      out.x = r[0] + d[0], out.y = r[1] + d[1], out.z = r[2] + d[2];
    }
    out.color = color;
    out.u = uvs[2 * i];
    out.v = uvs[2 * i + 1] * compositionRatio;
  }
  // Once the timer drops below 1 the force is cleared; until then it shrinks each step, e.g. decay
  // 0.9 leaves about 0.35 after 10 steps.
  if (forceTimeLeft < 1) {
    std::fill(force.begin(), force.end(), 0.0f);
  } else {
    forceTimeLeft -= frameMs;
    for (float& x : force) x *= forceDecay;
  }
}

void SolidMesh::WriteRigid(std::uint32_t color) {
  const std::size_t n = rest.size() / 3;
  if (vertices.size() != n) vertices.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Same layout as SpringStep's rigid branch, so switching between them is seamless.
    vertices[i] = {rest[3 * i], rest[3 * i + 1], rest[3 * i + 2], color, uvs[2 * i], uvs[2 * i + 1] * compositionRatio};
  }
}

void SolidMesh::BuildTriangles() {
  // Rounds down to whole triangles: 7 indices give 6.
  const std::size_t count = indices.size() / 3 * 3;
  triangles.resize(count);
  const gfx::Vertex* v = vertices.data();
  // Every index must be below the vertex count.
  for (std::size_t i = 0; i < count; ++i) triangles[i] = v[indices[i]];
}

void SolidMesh::ScaleRest(float factor) {
  for (float& x : rest) x *= factor;
  // The box scales too, so grab fractions keep pointing at the same part of the mesh.
  minX *= factor, minY *= factor, minZ *= factor;
  maxX *= factor, maxY *= factor, maxZ *= factor;
}

bool InvertMatrix(const Matrix& in, Matrix* out) {
  // Gauss-Jordan elimination with partial pivoting, in double precision.
  double a[4][8];
  // Builds the augmented matrix [in | identity].
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = in.m[r][c];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // A near-zero pivot means the matrix is singular; out is left untouched.
    if (std::fabs(a[pivot][col]) < 1e-12) return false;
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    const double scale = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double k = a[r][col];
      if (k == 0) continue;
      for (int c = 0; c < 8; ++c) a[r][c] -= k * a[col][c];
    }
  }
  // The right half now holds the inverse.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(a[r][c + 4]);
  return true;
}

}  // namespace serenade::render
