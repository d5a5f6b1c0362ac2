/*
 * Keeps up to sixteen compiled texts in one vector behind one mutex, searched linearly by hash and
 * then by full text. A first lookup of a text adds an entry without bytecode. A later lookup of
 * that entry asks the caller to store bytecode. store fills only an entry still present, so a text
 * evicted between the two calls is not cached.
 */
#include "platform/script_engine/script_bytecode_cache_duktape.h"

#include <algorithm>
#include <functional>

namespace platform {

ScriptBytecodeCache& ScriptBytecodeCache::instance() {
  static ScriptBytecodeCache cache;
  return cache;
}

ScriptBytecodeCache::Entry* ScriptBytecodeCache::find(std::u16string_view source,
                                                      std::size_t hash) {
  for (Entry& entry : entries_) {
    if (entry.hash == hash && entry.source == source) return &entry;
  }
  return nullptr;
}

ScriptBytecodeCache::Lookup ScriptBytecodeCache::lookup(std::u16string_view source) {
  if (source.size() < MIN_SOURCE_LENGTH || source.size() > MAX_SOURCE_LENGTH) return {};
  const std::size_t hash = std::hash<std::u16string_view>{}(source);
  std::lock_guard lock(mutex_);
  if (Entry* entry = find(source, hash)) {
    // A counter, not a time, so every use gets a distinct stamp and eviction finds a single oldest
    // entry.
    entry->last_use = ++clock_;
    return {.bytecode = entry->bytecode, .store_after_compile = !entry->bytecode};
  }
  // Evicting before adding keeps the vector at no more than MAX_ENTRIES.
  if (entries_.size() >= MAX_ENTRIES) {
    entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                    [](auto& a, auto& b) { return a.last_use < b.last_use; }));
  }
  entries_.push_back(
      {.source = std::u16string(source), .hash = hash, .bytecode = nullptr, .last_use = ++clock_});
  return {};
}

void ScriptBytecodeCache::store(std::u16string_view source, Bytecode bytecode) {
  const std::size_t hash = std::hash<std::u16string_view>{}(source);
  std::lock_guard lock(mutex_);
  if (Entry* entry = find(source, hash)) {
    entry->bytecode = std::make_shared<const Bytecode>(std::move(bytecode));
  }
}

}  // namespace platform
