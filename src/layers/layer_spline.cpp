/*
 * Fits a natural cubic spline through a run of 2-D points, with each segment measured by its own
 * chord length, so that Evaluate can turn a fraction of the total length into a point. Build drops
 * consecutive repeats and then fills four arrays: the segment lengths, the running fraction
 * reached at each segment's end, and one tangent per point from a tridiagonal solve. Evaluate
 * reads all four, so it needs a successful Build first. A failed Build leaves every array empty,
 * and Evaluate then returns a default Sample.
 */
#include "layers/layer_spline.h"

#include <cmath>

namespace serenade::render {

bool C_LayerSpline::Build(const std::vector<SplinePoint>& input, std::vector<int>* kept) {
  points_.clear();
  lengths_.clear();
  ends_.clear();
  tangents_.clear();
  if (kept) kept->clear();
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Only a repeat of the last kept point is dropped. A,A,B keeps A,B, but A,B,A keeps all three,
    // so a path may come back to an earlier point.
    if (!points_.empty() && input[i].x == points_.back().x && input[i].y == points_.back().y) continue;
    points_.push_back(input[i]);
    if (kept) kept->push_back(static_cast<int>(i));
  }
  const std::size_t n = points_.size();
  if (n < 2) {
    points_.clear();
    return false;
  }
  float total = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    lengths_.push_back(std::hypot(points_[i + 1].x - points_[i].x, points_[i + 1].y - points_[i].y));
    total += lengths_.back();
  }
  // Example: lengths 3, 4 and 5 give a total of 12 and ends_ of 0.25, about 0.583 and 1. Rounding
  // can leave the last end slightly off 1, which Evaluate allows for.
  float sum = 0;
  for (float h : lengths_) {
    sum += h;
    ends_.push_back(sum / total);
  }

  // The tangents solve a tridiagonal system (for x and y alike): first row
  // D0 + 0.5 D1, inner rows h_i D(i-1) + 2 (h(i-1) + h_i) D_i + h(i-1) D(i+1),
  // last row D(n-2) + 2 D(n-1). Forward elimination, then back substitution.
  std::vector<float> lower(n, 0), diag(n, 0), upper(n, 0);
  std::vector<SplinePoint> rhs(n);
  const auto& p = points_;
  const auto& h = lengths_;
  diag[0] = 1;
  upper[0] = 0.5f;
  rhs[0] = {3 * (p[1].x - p[0].x) / (2 * h[0]), 3 * (p[1].y - p[0].y) / (2 * h[0])};
  for (std::size_t i = 1; i + 1 < n; ++i) {
    lower[i] = h[i];
    diag[i] = 2 * (h[i - 1] + h[i]);
    upper[i] = h[i - 1];
    const float a = h[i] * h[i], b = h[i - 1] * h[i - 1], d = h[i - 1] * h[i];
    rhs[i] = {3 * (a * (p[i].x - p[i - 1].x) + b * (p[i + 1].x - p[i].x)) / d,
              3 * (a * (p[i].y - p[i - 1].y) + b * (p[i + 1].y - p[i].y)) / d};
  }
  lower[n - 1] = 1;
  diag[n - 1] = 2;
  rhs[n - 1] = {3 * (p[n - 1].x - p[n - 2].x) / h[n - 2], 3 * (p[n - 1].y - p[n - 2].y) / h[n - 2]};
  // Each row's diagonal outweighs its off-diagonal entries (1 against 0.5, 2(h(i-1)+h_i) against
  // h(i-1)+h_i, 2 against 1), so with nonzero lengths the elimination meets no zero pivot.
  for (std::size_t i = 1; i < n; ++i) {
    const float m = lower[i] / diag[i - 1];
    diag[i] -= m * upper[i - 1];
    rhs[i].x -= m * rhs[i - 1].x;
    rhs[i].y -= m * rhs[i - 1].y;
  }
  tangents_.assign(n, {});
  tangents_[n - 1] = {rhs[n - 1].x / diag[n - 1], rhs[n - 1].y / diag[n - 1]};
  for (std::size_t i = n - 1; i-- > 0;) {
    tangents_[i] = {(rhs[i].x - upper[i] * tangents_[i + 1].x) / diag[i],
                    (rhs[i].y - upper[i] * tangents_[i + 1].y) / diag[i]};
  }
  return true;
}

C_LayerSpline::Sample C_LayerSpline::Evaluate(float s) const {
  Sample out;
  if (points_.empty()) return out;
  const std::size_t segments = lengths_.size();
  if (s <= 0) {
    out.position = points_.front();
    return out;
  }
  if (s >= 1) {
    out.position = points_.back();
    out.segment = static_cast<int>(segments - 1);
    out.u = 1;
    return out;
  }
  std::size_t i = 0;
  while (i < segments && s > ends_[i]) ++i;
  if (i == segments) i = segments - 1;  // rounding left no segment
  const float start = i == 0 ? 0.0f : ends_[i - 1];
  const float u = ends_[i] > start ? (s - start) / (ends_[i] - start) : 1.0f;
  const float hi = lengths_[i];
  const float t = u * hi;
  // Cubic Hermite in powers of t over [0, hi]: value p0 and slope d0 at t = 0; at t = hi the terms
  // sum to p0 + delta = p1 with slope d1, so neighbouring segments join with matching tangents.
  auto axis = [&](float p0, float p1, float d0, float d1) {
    const float delta = p1 - p0;
    return p0 + t * (d0 + t * (3 * delta / (hi * hi) - (2 * d0 + d1) / hi +
                               t * ((d0 + d1) / (hi * hi) - 2 * delta / (hi * hi * hi))));
  };
  out.position = {axis(points_[i].x, points_[i + 1].x, tangents_[i].x, tangents_[i + 1].x),
                  axis(points_[i].y, points_[i + 1].y, tangents_[i].y, tangents_[i + 1].y)};
  out.segment = static_cast<int>(i);
  out.u = u;
  return out;
}

}  // namespace serenade::render
