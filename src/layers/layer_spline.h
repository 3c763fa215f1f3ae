#pragma once
// The natural cubic spline that layers travel along: through points
// P0..Pn-1, parameterised by chord length, so that the layer moves at a
// steady pace along the whole path.
#include <vector>

namespace serenade::render {

struct SplinePoint {
  float x = 0, y = 0;
};

class C_LayerSpline {
 public:
  // Builds the spline; false (and nothing to evaluate) with fewer than two
  // distinct points. Points equal to the one before them are dropped (a
  // zero-length segment has no direction); `kept` receives the indices of
  // the points that remain.
  bool Build(const std::vector<SplinePoint>& points, std::vector<int>* kept = nullptr);

  struct Sample {
    SplinePoint position;
    int segment = 0;  // index into the kept points
    float u = 0;      // fraction of that segment, 0..1
  };
  // The point at fraction s (0..1) of the whole length.
  Sample Evaluate(float s) const;

  bool valid() const { return points_.size() >= 2; }
  const std::vector<SplinePoint>& points() const { return points_; }

 private:
  std::vector<SplinePoint> points_;
  std::vector<float> lengths_;  // h_i
  std::vector<float> ends_;     // c_i
  std::vector<SplinePoint> tangents_;
};

}  // namespace serenade::render
