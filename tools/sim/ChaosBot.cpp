/*
 * Generates random input, mixing plausible play with stray touches, stalls and broken frame times,
 * and logs each input as it is made. nextFrame builds one batch: a possible switch to or from the
 * background, updates of held fingers, new touches, then the frame. Everything but the frame is
 * applied at once, so later choices see its effects; the frame is left for the caller to run.
 * Logged inputs can be written as text, parsed and applied again. The order of random draws
 * matters, because a seed must give the same run.
 */
#include "ChaosBot.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "BoardGeometry.h"
#include "BoardRules.h"
#include "GameScene.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Application.h"
#include "engine/Button.h"
#include "engine/Director.h"

namespace tools {

namespace {

engine::Director& director() { return *engine::Director::getInstance(); }

engine::Node* runningLayer() {
  engine::Scene* scene = director().getRunningScene();
  return scene != nullptr && !scene->getChildren().empty() ? scene->getChildren().front() : nullptr;
}

void collectButtons(engine::Node* node, std::vector<engine::Button*>& buttons) {
  if (auto* button = dynamic_cast<engine::Button*>(node)) {
    buttons.push_back(button);
  }
  for (engine::Node* child : node->getChildren()) {
    collectButtons(child, buttons);
  }
}

engine::Vec2 centreOf(const engine::Button* button) {
  const engine::Size size = button->getContentSize();
  return button->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
}

const char* kindName(Input::Kind kind) {
  switch (kind) {
    case Input::Kind::Frame:
      return "frame";
    case Input::Kind::Began:
      return "began";
    case Input::Kind::Moved:
      return "moved";
    case Input::Kind::Ended:
      return "ended";
    case Input::Kind::Cancelled:
      return "cancelled";
    case Input::Kind::Background:
      return "background";
    case Input::Kind::Foreground:
      return "foreground";
  }
  return "?";
}

}  // namespace

std::string formatInput(const Input& input) {
  char text[96];
  switch (input.kind) {
    case Input::Kind::Frame:
      // 17 significant digits bring a double back exactly, and the 9 used for positions below do
      // the same for a float, so a log read back carries the same values.
      std::snprintf(text, sizeof text, "frame %.17g", input.dt);
      break;
    case Input::Kind::Began:
    case Input::Kind::Moved:
    case Input::Kind::Ended:
      std::snprintf(text, sizeof text, "%s %d %.9g %.9g", kindName(input.kind), input.finger,
                    static_cast<double>(input.x), static_cast<double>(input.y));
      break;
    case Input::Kind::Cancelled:
      std::snprintf(text, sizeof text, "cancelled %d", input.finger);
      break;
    default:
      std::snprintf(text, sizeof text, "%s", kindName(input.kind));
  }
  return text;
}

// Refuses an empty line, an unknown word or a missing field, and ignores words after the needed
// fields. `input` is reset once a first word is read, so a refused line can still change it.
bool parseInput(const std::string& line, Input& input) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word)) {
    return false;
  }
  // Goes through strtod because stream extraction does not accept "inf" and "nan", which
  // formatInput writes for some frame times and positions.
  const auto number = [&in](auto& value) {
    std::string token;
    if (!(in >> token)) {
      return false;
    }
    value =
        static_cast<std::remove_reference_t<decltype(value)>>(std::strtod(token.c_str(), nullptr));
    return true;
  };
  input = Input();
  if (word == "frame") {
    input.kind = Input::Kind::Frame;
    return number(input.dt);
  }
  if (word == "background" || word == "foreground") {
    input.kind = word == "background" ? Input::Kind::Background : Input::Kind::Foreground;
    return true;
  }
  if (word == "cancelled") {
    input.kind = Input::Kind::Cancelled;
    return static_cast<bool>(in >> input.finger);
  }
  if (word == "began" || word == "moved" || word == "ended") {
    input.kind = word == "began"   ? Input::Kind::Began
                 : word == "moved" ? Input::Kind::Moved
                                   : Input::Kind::Ended;
    return static_cast<bool>(in >> input.finger) && number(input.x) && number(input.y);
  }
  return false;
}

// Runs one input on the engine, a frame included. emit comes through here for the other kinds, so
// a parsed log makes the same engine calls as the live run.
void applyInput(const Input& input) {
  engine::TouchDispatcher& touches = director().getTouchDispatcher();
  switch (input.kind) {
    case Input::Kind::Frame:
      director().stepFrame(input.dt);
      break;
    case Input::Kind::Began:
      touches.touchBegan(input.finger, input.x, input.y);
      break;
    case Input::Kind::Moved:
      touches.touchMoved(input.finger, input.x, input.y);
      break;
    case Input::Kind::Ended:
      touches.touchEnded(input.finger, input.x, input.y);
      break;
    case Input::Kind::Cancelled:
      touches.touchCancelled(input.finger);
      break;
    case Input::Kind::Background:
      engine::Application::getInstance()->onEnterBackground();
      break;
    case Input::Kind::Foreground:
      engine::Application::getInstance()->onEnterForeground();
      break;
  }
}

void ChaosBot::emit(std::vector<Input>& log, Input input) {
  if (input.kind != Input::Kind::Frame) {
    applyInput(input);
  }
  log.push_back(input);
}

double ChaosBot::frameTime() {
  // One draw picks the band, and the width of a band is its odds: 93 % are 60 Hz frames, 3.5 % are
  // 30 Hz ones, and 0.1 % each are NaN and infinite. A roll of 0.97 lands in the third band, where
  // a second draw sets a length below half a second.
  const double roll = chance();
  if (roll < 0.93) return 1.0 / 60;
  if (roll < 0.965) return 1.0 / 30;
  if (roll < 0.985) return chance() * 0.5;
  if (roll < 0.992) return 0;
  if (roll < 0.995) return 1 + chance() * 9;     // a stall of seconds
  if (roll < 0.9955) return 10 + chance() * 90;  // very long, beyond the director's cut
  if (roll < 0.998) return -chance();
  if (roll < 0.999) return std::numeric_limits<double>::quiet_NaN();
  return std::numeric_limits<double>::infinity();
}

void ChaosBot::press(std::vector<Input>& log, float x, float y, int frames, bool sliding,
                     int cell) {
  // Takes the lowest free finger; with all ten down the press is dropped. A press of 0 frames ends
  // in the same batch, before any frame runs, while a longer one is ended by moveFingers.
  for (int id = 0; id < 10; ++id) {
    if (!fingers_[id].down) {
      fingers_[id] = {true, frames, sliding, cell, x, y};
      emit(log, {Input::Kind::Began, id, x, y, 0});
      if (frames == 0) {
        emit(log, {Input::Kind::Ended, id, x, y, 0});
        fingers_[id].down = false;
      }
      return;
    }
  }
}

void ChaosBot::touchSomething(std::vector<Input>& log) {
  engine::Node* layer = runningLayer();
  auto* game = dynamic_cast<GameScene*>(layer);
  std::vector<engine::Button*> buttons;
  if (director().getRunningScene() != nullptr) {
    collectButtons(director().getRunningScene(), buttons);
  }
  const engine::Size screen = director().getVisibleSize();
  // Six in ten touches are short, 0 to 2 frames; the others last 5 to 94.
  const int duration = chance() < 0.6 ? below(3) : 5 + below(90);
  // One roll picks the target: below 0.55 a board cell, below 0.8 a button, below 0.95 any point
  // on the screen, and otherwise an odd place. A band whose other condition fails falls through,
  // so without a play scene a roll of 0.3 goes to the buttons.
  const double roll = chance();

  if (game != nullptr && roll < 0.55) {
    // A piece of the board (row 7 too, which takes no touch), anywhere inside its cell.
    const int cell = below(kBoardCells);
    const engine::Vec2 at = cellCentre(cellColumn(cell), cellRow(cell), game->m_pos_y);
    // The distance between two neighbouring column centres serves as the cell size both ways: a
    // draw of 0.9 shifts the touch by 0.4 of it.
    const float pitch = cellCentre(1, 0, 0).x - cellCentre(0, 0, 0).x;
    const float jx = static_cast<float>(chance() - 0.5) * pitch;
    const float jy = static_cast<float>(chance() - 0.5) * pitch;
    press(log, at.x + jx, at.y + jy, duration, chance() < 0.3, cell);
    return;
  }
  if (!buttons.empty() && roll < 0.8) {
    engine::Button* button =
        buttons[static_cast<std::size_t>(below(static_cast<int>(buttons.size())))];
    if (game != nullptr && game->m_pause_state) {
      // Paused: mostly back to the game, seldom home, so that most games are played out.
      button = chance() < 0.99 ? game->m_btn_resume : game->m_btn_home;
    } else if (game != nullptr) {
      // A pause every few seconds of play.
      if (chance() < 0.05) {
        button = game->m_btn_pause;
      } else if (button == game->m_btn_pause || button == game->m_btn_home ||
                 button == game->m_btn_resume) {
        return;  // the pause menu is away, or on its way out
      }
    }
    // A finger reaches only what is on the screen.
    const engine::Vec2 at = centreOf(button);
    if (at.x >= 0 && at.x < screen.width && at.y >= 0 && at.y < screen.height) {
      press(log, at.x, at.y, below(3), false, 0);
    }
    return;
  }
  // While paused, nine in ten of these rolls fall through to the odd places below.
  if (roll < 0.95 && !(game != nullptr && game->m_pause_state && chance() < 0.9)) {
    // Anywhere on the screen; seldom while paused, where the home button fills the middle.
    // One draw per statement: the order of a call's arguments differs between compilers and
    // processors, and a seed must play the same game on all of them. The height is drawn
    // first, as the runs kept so far were.
    const float y = static_cast<float>(chance() * screen.height);
    const float x = static_cast<float>(chance() * screen.width);
    press(log, x, y, duration, false, 0);
    return;
  }
  // Outside the screen, far outside, or not a place at all.
  static const float kOdd[] = {-1,
                               -0.5f,
                               1e9f,
                               -1e30f,
                               std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  // Each axis is decided on its own, so about a quarter of these touches still land on an ordinary
  // point of the screen.
  const float x = chance() < 0.5 ? kOdd[below(6)] : static_cast<float>(chance() * screen.width);
  const float y = chance() < 0.5 ? kOdd[below(6)] : static_cast<float>(chance() * screen.height);
  press(log, x, y, duration, false, 0);
}

void ChaosBot::moveFingers(std::vector<Input>& log) {
  auto* game = dynamic_cast<GameScene*>(runningLayer());
  for (int id = 0; id < 10; ++id) {
    Finger& finger = fingers_[id];
    if (!finger.down) {
      continue;
    }
    // A cancelled finger gets no Ended event, and its slot is free for the next press.
    if (chance() < 0.002) {
      emit(log, {Input::Kind::Cancelled, id, 0, 0, 0});
      finger.down = false;
      continue;
    }
    engine::Vec2 at{finger.x, finger.y};
    if (finger.sliding && game != nullptr) {
      static const int kSteps[] = {1, -1, 6, -6};
      // A step that would leave cells 0 to 47 is dropped: from cell 3, -6 gives -3, so the finger
      // stays on 3 and still sends a Moved there.
      const int next = finger.cell + kSteps[below(4)];
      finger.cell = next < 0 || next > 47 ? finger.cell : next;
      at = cellCentre(cellColumn(finger.cell), cellRow(finger.cell), game->m_pos_y);
      emit(log, {Input::Kind::Moved, id, at.x, at.y, 0});
    } else if (chance() < 0.1) {
      const engine::Size screen = director().getVisibleSize();
      at = {static_cast<float>(chance() * screen.width),
            static_cast<float>(chance() * screen.height)};
      emit(log, {Input::Kind::Moved, id, at.x, at.y, 0});
    }
    finger.x = at.x;
    finger.y = at.y;
    // New presses come after this function in a batch, so a press of 1 frame is held through
    // exactly one frame and ends here on the next call, at its last position.
    if (--finger.framesLeft <= 0) {
      emit(log, {Input::Kind::Ended, id, at.x, at.y, 0});
      finger.down = false;
    }
  }
}

void ChaosBot::nextFrame(std::vector<Input>& log) {
  // Returning has a one in ten chance per call, so a stay in the background lasts about ten frames
  // on average. Touches and frames go on being generated meanwhile.
  if (background_) {
    if (chance() < 0.1) {
      emit(log, {Input::Kind::Foreground, 0, 0, 0, 0});
      background_ = false;
    }
  } else if (chance() < 0.001) {
    emit(log, {Input::Kind::Background, 0, 0, 0, 0});
    background_ = true;
  }

  engine::Node* layer = runningLayer();
  moveFingers(log);
  auto* game = dynamic_cast<GameScene*>(layer);
  auto* title = dynamic_cast<TopScene*>(layer);
  if (title != nullptr && chance() < 0.05) {
    // The start button, where the title lays it out.
    press(log, getScaleRateX(320), getScaleRateY(288), below(3), false, 0);
  }
  if (game != nullptr && game->m_gameover_animation && chance() < 0.02) {
    const engine::Vec2 at = centreOf(game->m_btn_ok);
    // With 0 frames the tap begins and ends in this batch, leaving no finger held on the button.
    press(log, at.x, at.y, 0, false, 0);
  }
  if (chance() < 0.3) {
    touchSomething(log);
  }
  // Comes last, so that the batch's touches reach the engine before the frame that follows them.
  emit(log, {Input::Kind::Frame, 0, 0, 0, frameTime()});
}

}  // namespace tools
