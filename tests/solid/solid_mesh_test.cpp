// The spring step of soft meshes: which vertices move, how they settle,
// how forces last, and that a fixed frame step repeats exactly.
#include <gtest/gtest.h>

#include <cmath>

#include "solid/sldt_model.h"
#include "solid/solid_mesh.h"
#include "solid/solid_test_host.h"

namespace serenade::render {
namespace {

// A 4 x 4 grid parsed from text and loaded, with its shake rate, weights and optional return
// rates.
SolidMesh GridMesh(float shakeRate, float weight, bool returnRates) {
  std::string error;
  auto model = ParseSolidText(testing::GridModelText(4, 4, "p.png", shakeRate, weight, returnRates), &error);
  EXPECT_TRUE(model) << error;
  SolidMesh m;
  m.Load(*model);
  return m;
}

// Rest positions are stored flat as x, y, z per vertex, so vertex i starts at 3 * i; the result is
// its distance from rest.
float Offset(const SolidMesh& m, std::size_t i) {
  const auto& v = m.vertices[i];
  return std::hypot(v.x - m.rest[3 * i], v.y - m.rest[3 * i + 1], v.z - m.rest[3 * i + 2]);
}

// The weights scale by the shake rate: {0, -1, -2, 0} * 2 = {0, -2, -4, 0}.
TEST(SolidMesh, LoadScalesWeightsDepthAndReturnRates) {
  SolidModel model = FlatQuadModel(100, 100, "q.png");
  model.weights = {0, -1, -2, 0};
  model.positions[2] = 4.0f;  // z of vertex 0
  model.shakeRate = 2.0f;
  model.returnRates = {-1.0f, 0.0f, 1.0f, 2.0f};
  SolidMesh m;
  m.Load(model);
  EXPECT_EQ(m.weights, (std::vector<float>{0, -2, -4, 0}));
  // Rest z is scaled by shake rate and 0.1: 4 * 2 * 0.1 = 0.8.
  EXPECT_FLOAT_EQ(m.rest[2], 4.0f * 2.0f * 0.1f);
  EXPECT_FLOAT_EQ(m.returnRates[0], 0.95f);  // a missing rate (-1)
  EXPECT_FLOAT_EQ(m.returnRates[1], 0.85f);  // the flat quad's 0
  EXPECT_FLOAT_EQ(m.returnRates[2], 0.75f);  // a binary model's default 1
  EXPECT_FLOAT_EQ(m.maxZ, 4.0f);             // the box is taken before the z scaling
  EXPECT_TRUE(m.buffersLive);
  EXPECT_EQ(m.vertices.size(), 4u);
}

// Twenty steps of pushes: vertices 12..15, the anchored row, must stay at rest while the others
// move.
TEST(SolidMesh, WeightZeroNeverMovesSoftVerticesDo) {
  SolidMesh m = GridMesh(1.0f, -1.0f, true);
  for (int step = 0; step < 20; ++step) {
    m.SetForce(30.0f, -20.0f);
    m.AddForce(0, 0, 5.0f, 0.9f, 0);
    m.SpringStep(1.0f, 17, 0xFFFFFFFF);
  }
  for (std::size_t i = 0; i < 16; ++i) {
    if (i >= 12) {
      EXPECT_EQ(Offset(m, i), 0.0f) << "anchored vertex " << i;
    } else {
      EXPECT_GT(Offset(m, i), 0.01f) << "soft vertex " << i;
    }
  }
  // A positive weight (after the shake rate) is as rigid as 0.
  SolidMesh positive = GridMesh(-1.0f, -1.0f, true);
  positive.SetForce(30.0f, 30.0f);
  positive.SpringStep(1.0f, 17, 0xFFFFFFFF);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(Offset(positive, i), 0.0f);
}

// A force of 50 is cut, so the first step cannot throw the vertex far, and 600 steps bring every
// vertex back.
TEST(SolidMesh, PushedVertexSettles) {
  SolidMesh m = GridMesh(1.0f, -1.0f, false);
  m.SetForce(50.0f, 50.0f);
  m.SpringStep(1.0f, 17, 0xFFFFFFFF);
  EXPECT_GT(Offset(m, 0), 0.05f);
  // The push is cut to 0.3 x the softness whatever the force.
  EXPECT_LE(std::fabs(m.displacement[0]), 0.3f + std::fabs(m.velocity[0]) / 0.95f + 1e-5f);
  for (int step = 0; step < 600; ++step) m.SpringStep(1.0f, 17, 0xFFFFFFFF);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_LT(Offset(m, i), 1e-3f) << i;
  EXPECT_FALSE(std::isnan(m.displacement[0]));
}

// With no return rates, displacement takes the velocity first, 0.1, and the velocity then keeps
// 95%: 0.095.
TEST(SolidMesh, WithoutReturnRatesVelocityKeeps95PercentPerStep) {
  SolidMesh m = GridMesh(1.0f, -1.0f, false);
  m.velocity[0] = 0.1f;  // vertex 0 at rest, moving
  m.SpringStep(1.0f, 17, 0xFFFFFFFF);
  EXPECT_FLOAT_EQ(m.velocity[0], 0.1f * 0.95f);
  EXPECT_FLOAT_EQ(m.displacement[0], 0.1f);
}

// A force with time 30 lasts across 17 ms steps: 10 halves to 5 with 13 ms left, then to 2.5, and
// is cleared on the third step.
TEST(SolidMesh, ForcesLastTheirTimeThenClear) {
  SolidMesh once = GridMesh(1.0f, -1.0f, true);
  once.AddForce(10, 0, 0, 0.5f, 0);  // time 0: one step, then gone
  once.SpringStep(1.0f, 17, 0xFFFFFFFF);
  EXPECT_NE(once.displacement[0], 0.0f);
  EXPECT_EQ(once.force[0], 0.0f);

  SolidMesh lasting = GridMesh(1.0f, -1.0f, true);
  lasting.AddForce(10, 0, 0, 0.5f, 30);
  lasting.SpringStep(1.0f, 17, 0xFFFFFFFF);
  EXPECT_FLOAT_EQ(lasting.force[0], 5.0f);
  EXPECT_EQ(lasting.forceTimeLeft, 13);
  lasting.SpringStep(1.0f, 17, 0xFFFFFFFF);
  EXPECT_FLOAT_EQ(lasting.force[0], 2.5f);
  lasting.SpringStep(1.0f, 17, 0xFFFFFFFF);
  EXPECT_EQ(lasting.force[0], 0.0f);
}

// a and b get the same inputs and must match bit for bit; c asks for a factor of 7.5 and must
// equal a's factor of 3, the cap.
TEST(SolidMesh, FixedStepRepeatsAndTheFrameFactorIsCutToThree) {
  SolidMesh a = GridMesh(1.0f, -0.7f, true), b = GridMesh(1.0f, -0.7f, true), c = GridMesh(1.0f, -0.7f, true);
  for (int step = 0; step < 40; ++step) {
    const float push = step < 5 ? 12.0f : 0.0f;
    for (SolidMesh* m : {&a, &b, &c}) m->SetForce(push, -push);
    a.SpringStep(3.0f, 51, 0xFFFFFFFF);
    b.SpringStep(3.0f, 51, 0xFFFFFFFF);
    c.SpringStep(7.5f, 51, 0xFFFFFFFF);
  }
  EXPECT_EQ(a.displacement, b.displacement);
  EXPECT_EQ(a.velocity, b.velocity);
  EXPECT_EQ(a.displacement, c.displacement);
}

// At 250 ms of a 1000 ms period sin is 1: autoForce 1, and weight -1 moves vertex 0 to -1; vertex
// 12 is anchored.
TEST(SolidMesh, AutomaticShakeMovesBySinAndPeriodZeroStaysFinite) {
  SolidMesh m = GridMesh(1.0f, -1.0f, true);
  m.SetAutoShake(1000.0f, 100.0f, 0.0f);
  m.ApplyAutoShake(250);  // a quarter period: sin = 1
  EXPECT_NEAR(m.autoForce[0], 1.0f, 1e-4f);
  EXPECT_NEAR(m.displacement[0], -1.0f, 1e-4f);  // weight -1
  EXPECT_EQ(m.displacement[3 * 12], 0.0f);       // anchored
  // A period of 0 must leave every displacement a number, not NaN.
  m.SetAutoShake(0.0f, 100.0f, 1.0f);
  m.ApplyAutoShake(1234);
  m.SpringStep(1.0f, 17, 0xFFFFFFFF);
  for (float d : m.displacement) EXPECT_FALSE(std::isnan(d));
}

// Grid vertices lie 2 / 3 apart; a grab exactly on vertex 0 gives it zero force, not NaN, and
// pushes vertex 1 away along +x.
TEST(SolidMesh, GrabPullsAroundThePointWithoutNaN) {
  SolidMesh m = GridMesh(1.0f, -1.0f, true);
  m.ApplyGrab(0.0f, 1.0f);  // exactly on vertex 0 (top left)
  for (float f : m.force) EXPECT_FALSE(std::isnan(f));
  EXPECT_EQ(m.force[0], 0.0f);
  EXPECT_NE(m.force[3], 0.0f);  // vertex 1 at distance 2/3
  EXPECT_GT(m.force[3] * m.shakeRate, 0.0f);  // pushed away from the point along +x
}

// A rotation, scaling and translation undone by the inverse returns the point within 1e-5; a
// scaling with a zero axis cannot be inverted.
TEST(SolidMesh, InvertMatrixUndoesATransform) {
  const Matrix m = MatrixRotationY(0.3f) * MatrixScaling(2, 3, 1) * MatrixTranslation(5, -7, 2);
  Matrix inverse;
  ASSERT_TRUE(InvertMatrix(m, &inverse));
  const Vec3 p = TransformCoord(TransformCoord({0.25f, -0.5f, 0.75f}, m), inverse);
  EXPECT_NEAR(p.x, 0.25f, 1e-5f);
  EXPECT_NEAR(p.y, -0.5f, 1e-5f);
  EXPECT_NEAR(p.z, 0.75f, 1e-5f);
  EXPECT_FALSE(InvertMatrix(MatrixScaling(1, 0, 1), &inverse));
}

}  // namespace
}  // namespace serenade::render
