// One synthesis from the request to a finished file in the store. The engine speaks on a thread
// of its own while this thread encodes what it has said so far and writes the MP3 bytes to the
// file: synthesis and encoding overlap (two cores for one text), and a long text is never held
// whole, neither as samples nor as MP3.
//
//   std::optional<Failure> failure = speak_to_file(engine, encoders, store, request, key);
//   if (!failure) store.open(key) ...
#pragma once

#include <optional>
#include <string>

#include "service/answers.h"
#include "service/audio_store.h"
#include "service/encoder_stock.h"
#include "service/speech_engine.h"
#include "service/synthesis_request.h"

namespace service {

// Nothing when the key's file is in the store; SYNTHESIS_FAILED when the engine, the encoder or
// the disk failed (logged), and then the store is as it was.
std::optional<Failure> speak_to_file(SpeechEngine& engine, EncoderStock& encoders,
                                     AudioStore& store, const SynthesisRequest& request,
                                     const std::string& key);

}  // namespace service
