/*
 * Copies an observer's totals into a game's result and tallies its scored groups.
 */
#include "GameResult.h"

#include <algorithm>

#include "ScoringObserver.h"

namespace tools {

void addScoring(const ScoringObserver& scoring, GameResult& result) {
  result.bonusSeconds = scoring.bonusSeconds();
  result.unattributed = scoring.unattributed();
  result.sweptPieces = scoring.sweptPieces();
  // These tallies add to what the result holds, so it should arrive fresh. A group of 4 at chain
  // step 2 raises chainSteps[2] and groupSizes[4] by one.
  for (const ScoredGroup& group : scoring.groups()) {
    ++result.groups;
    ++result.chainSteps[group.chainStep];
    ++result.groupSizes[group.size];
    result.groupPoints += group.points();
    result.longestChain = std::max(result.longestChain, group.chainStep);
  }
}

}  // namespace tools
