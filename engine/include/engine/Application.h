#pragma once

namespace engine {

class Context;

// The game's application object. The platform makes exactly one per context (the one current
// where it is made); the engine tells it when the program has launched, goes to the background
// and comes back, and asks it once, before the rendering surface is made, which context
// attributes it wants.
class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* getInstance();

  virtual bool onLaunch() = 0;
  virtual void onEnterBackground() = 0;
  virtual void onEnterForeground() = 0;
  virtual void initContextAttributes();

 private:
  Context& context_;
};

// Starts an application the way every platform does: context attributes, then launch.
bool launchApplication(Application& app);

}  // namespace engine
