#include "engine/Geometry.h"

namespace engine {

Affine Affine::inverted() const {
  const float det = a * d - b * c;
  if (det == 0) {
    // A node scaled to zero covers no area; map everything far away so nothing hits it.
    return {0, 0, 0, 0, 1e30f, 1e30f};
  }
  const float inv = 1.0f / det;
  return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
}

}  // namespace engine
