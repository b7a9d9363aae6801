#pragma once

// What a piece asks of the board it stands on: whether time is up (the quarter turn in progress
// is then the last), whether a finger still holds its cell (it then keeps turning), and the two
// reports it makes, the end of a turn and the end of its group's score animation.
class PieceOwner {
 public:
  virtual bool isTimeUp() const = 0;
  virtual bool isFingerOn(int idx) const = 0;
  virtual void procAfterRotation(int sel_idx) = 0;
  virtual void procFinishScoreAnimation(int idx) = 0;

 protected:
  ~PieceOwner() = default;
};
