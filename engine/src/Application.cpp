/*
 * Keeps the latest application object as the global instance and launches it, with its context
 * attributes set up before onLaunch().
 */
#include "engine/Application.h"

#include "engine/Log.h"
#include "engine/View.h"

namespace engine {

namespace {
Application* instance = nullptr;
}

Application::Application() {
  if (instance != nullptr) {
    log(LogLevel::Error, "application",
        "a second application object was made; it replaces the first");
  }
  instance = this;
}

Application::~Application() {
  // An older object destroyed after its replacement leaves the newer one registered.
  if (instance == this) {
    instance = nullptr;
  }
}

Application* Application::getInstance() { return instance; }

void Application::initContextAttributes() {}

bool launchApplication(Application& app) {
  app.initContextAttributes();
  return app.onLaunch();
}

}  // namespace engine
