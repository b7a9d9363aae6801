// The page services a host uses: new tabs and the share sheet.

#include <emscripten/emscripten.h>

#include "engine/Web.h"

namespace engine::browser {

namespace {

// clang-format off
EM_JS(void, qt_open_tab, (const char* address), {
  window.open(UTF8ToString(address), "_blank", "noopener,noreferrer");
});

// The bytes are copied out of the heap at once: the share runs later, after the heap may have
// moved.
EM_JS(void, qt_share_file,
      (const unsigned char* bytes, int size, const char* name, const char* type, const char* text), {
  Module["qtShare"](HEAPU8.slice(bytes, bytes + size), UTF8ToString(name), UTF8ToString(type),
                    UTF8ToString(text));
});
// clang-format on

}  // namespace

void openInNewTab(std::string_view address) {
  const std::string text(address);
  qt_open_tab(text.c_str());
}

void shareFile(const std::vector<unsigned char>& bytes, const std::string& name,
               const std::string& mimeType, const std::string& text) {
  qt_share_file(bytes.data(), static_cast<int>(bytes.size()), name.c_str(), mimeType.c_str(),
                text.c_str());
}

}  // namespace engine::browser
