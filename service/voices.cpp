/*
 * Finds a voice by a linear, case-sensitive scan of the table.
 */
#include "service/voices.h"

namespace service {

const Voice* find_voice(std::string_view id) {
  for (const Voice& voice : voice_table()) {
    if (voice.id == id) return &voice;
  }
  return nullptr;
}

}  // namespace service
