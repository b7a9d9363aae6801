/*
 * Ties an application object to the context that was current when it was built, and launches it:
 * context attributes first, then onLaunch, whose result goes back to the caller.
 */
#include "engine/Application.h"

#include "engine/Context.h"
#include "engine/Log.h"
#include "engine/View.h"

namespace engine {

Application::Application() : context_(Context::current()) {
  if (context_.application() != nullptr) {
    log(LogLevel::Error, "application",
        "a second application object was made; it replaces the first");
  }
  context_.setApplication(this);
}

Application::~Application() {
  // A later application may have taken the place of this one, and its registration must survive.
  if (context_.application() == this) {
    context_.setApplication(nullptr);
  }
}

Application* Application::getInstance() { return Context::current().application(); }

void Application::initContextAttributes() {}

bool launchApplication(Application& app) {
  app.initContextAttributes();
  return app.onLaunch();
}

}  // namespace engine
