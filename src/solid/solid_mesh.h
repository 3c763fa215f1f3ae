#pragma once
// The mesh of one picture state of a solid character: rest positions,
// per-vertex spring state and the vertex array written every frame. The
// arithmetic lives here, apart from the layer, so that it can be tested
// and measured on its own.
#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "render/matrix.h"
#include "solid/sldt_model.h"

namespace serenade::render {

struct SolidMesh {
  int spare = 0;
  float compositionRatio = 1.0f;  // texture v is multiplied by it
  float meshScaleH = 512.0f, meshScaleV = 512.0f;
  bool buffersLive = false;       // the "device buffers" exist
  std::uint16_t vertexCount = 0, indexCount = 0;
  float minX = 100000, minY = 100000, minZ = 100000;
  float maxX = -100000, maxY = -100000, maxZ = -100000;

  std::vector<float> rest;        // 3 per vertex
  std::vector<std::uint16_t> indices;
  std::vector<float> uvs;         // 2 per vertex
  std::vector<float> weights;
  float shakeRate = 0;
  std::vector<float> displacement, velocity, force;  // 3 per vertex
  std::vector<float> returnRates;

  float forceDecay = 0;
  int forceTimeLeft = 0;

  bool autoShake = false;
  float autoPeriod = 0;  // period in ms / 2 pi
  float autoPower = 0;
  float autoAngle = 0;
  float autoForce[3] = {0, 0, 0};

  bool zFromPicture = true;
  bool fadingOut = false;
  bool fromList = false;
  Matrix world;

  // The vertex buffer: one vertex per model vertex, and the triangle list
  // the draw sends (indices resolved).
  std::vector<platform::gfx::Vertex> vertices;
  std::vector<platform::gfx::Vertex> triangles;

  bool loaded() const { return vertexCount > 0; }

  // Takes a model: bounding box of the raw rest positions, then weights x
  // shake rate, z x shake rate x 0.1, return rate 0.85 - rate x 0.1, zeroed
  // spring state, and the buffers.
  void Load(const SolidModel& model);
  // Back to the empty state (mesh scale and ratio kept by the caller).
  void Release();
  void CreateBuffers();
  void ReleaseBuffers() {
    buffersLive = false;
    vertices.clear();
    triangles.clear();
  }
  // Any vertex off its rest position.
  bool Displaced() const;

  // Adds to the force of every vertex (a script shake).
  void AddForce(float fx, float fy, float fz, float decay, int timeMs);
  void SetAutoShake(float periodMs, float power, float angle);
  void StopAutoShake() { autoShake = false; }
  // The automatic shake at `totalMs`: sets the automatic force and every
  // displacement to weight x force.
  void ApplyAutoShake(std::uint32_t totalMs);
  // The grab pull towards a point of the mesh given as fractions (u, v) of
  // the bounding box.
  void ApplyGrab(float u, float v);
  // Sets every vertex's force to (x, y, 0).
  void SetForce(float x, float y);

  // One spring step; writes the vertices in `color`. `frameFactor` is the
  // frame's length / 17 ms and `frameMs` its milliseconds.
  void SpringStep(float frameFactor, int frameMs, std::uint32_t color);
  // Writes the rest positions (rigid).
  void WriteRigid(std::uint32_t color);
  // Resolves the indices into `triangles` (whole triangles only).
  void BuildTriangles();

  // Rest positions and the box multiplied by one factor (event pictures).
  void ScaleRest(float factor);
};

// The inverse of a 4x4 matrix; false when it is singular.
bool InvertMatrix(const Matrix& m, Matrix* out);

}  // namespace serenade::render
