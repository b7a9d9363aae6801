/*
 * Finds a cell's screen point by measuring down from the screen top, then up by rows.
 */
#include "BoardGeometry.h"

#include "common.h"

engine::Vec2 cellCentre(int column, int row, int pos_y) {
  const float pitch = getScaleRateX(107);
  return {getScaleRateX(53) + pitch * static_cast<float>(column),
          static_cast<float>(getScreenHeight()) - getScaleRateX(891) +
              pitch * static_cast<float>(row) + static_cast<float>(pos_y)};
}
