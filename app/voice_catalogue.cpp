#include "app/voice_catalogue.h"

#include "window_system/window_system.h"

// VOICE_TABLE_JSON is defined by the source made from data/voices.tsv (app/CMakeLists.txt).

std::unique_ptr<JsonDocument> g_voice_catalogue;

namespace {

constexpr int OFFERED_VOICES = 47;
constexpr int INITIAL_SELECTION = 1;

}  // namespace

void create_voice_catalogue() { g_voice_catalogue = std::make_unique<JsonDocument>(); }

void destroy_voice_catalogue() { g_voice_catalogue.reset(); }

void handle_window_created(ControlHandle voice_list) {
  g_voice_catalogue->parse(VOICE_TABLE_JSON);
  for (int row = 1; row <= OFFERED_VOICES; ++row) {
    const Text path = concat_text({"[", to_text(row), "].name"});
    combo_add_item(voice_list, g_voice_catalogue->get_text(path));
  }
  write_selection(voice_list, INITIAL_SELECTION);
}

Text voice_for_selection(int selection) {
  // The row is computed as a real and written with at most 13 digits, as every number the program
  // turns into a path is.
  const Text row = to_text(static_cast<double>(selection) + 1.0);
  return g_voice_catalogue->get_text(concat_text({"[", row, "].value"}));
}
