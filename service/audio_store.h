// The service's store of finished MP3 files, one per distinct request, under <folder>/<key>.mp3,
// so that a repeated request is answered without synthesising. The key is a SHA-256 over the
// request's text, voice, volume, rate and pitch.
//
// The store has a size cap: when a new file takes it past the cap, the least recently used files
// go (never the new one). A file is written under a temporary name, flushed to disk, then
// renamed, so no reader ever finds half a file, not even after a crash; temporary files left by
// a process that was killed while writing are removed at start. A file that is open (being
// downloaded) stays whole when it is removed: the system keeps it until it is closed.
//
//   AudioStore store(data_folder / "audio", 256 << 20);
//   if (!store.contains(key)) {
//     std::optional<AudioStore::Writing> w = store.begin(key);
//     ::write(w->fd(), mp3.data(), mp3.size());
//     store.commit(std::move(*w));
//   }
//   std::optional<StoredAudio> audio = store.open(key);   // a descriptor and the size
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "http_server/unique_fd.h"
#include "service/synthesis_request.h"

namespace service {

// 64 lower-case hex digits. Every field takes part, each with its length, so no two different
// requests share a key by shifting bytes between text and voice; a format version is mixed in
// so that audio made by an older way of speaking is not served for a newer one.
std::string audio_key(const SynthesisRequest& request);

// True for exactly the shape audio_key() produces; nothing else may become a file name.
bool is_audio_key(std::string_view key);

struct StoredAudio {
  http_server::UniqueFd file;
  std::uint64_t size;
};

class AudioStore {
 public:
  // A file being written; removed unless committed.
  class Writing {
   public:
    Writing(Writing&&) = default;
    Writing& operator=(Writing&&) = default;
    ~Writing();
    int fd() const { return file_.get(); }

   private:
    friend class AudioStore;
    Writing(std::string key, std::filesystem::path temporary, http_server::UniqueFd file)
        : key_(std::move(key)), temporary_(std::move(temporary)), file_(std::move(file)) {}
    std::string key_;
    std::filesystem::path temporary_;
    http_server::UniqueFd file_;
  };

  // Creates the folder when it does not exist yet (check ok()), removes leftover temporary files,
  // and takes the files already there as the oldest-first order of their modification times.
  AudioStore(std::filesystem::path folder, std::uint64_t cap_bytes);

  bool ok() const { return ok_; }

  // Both count as a use of the file. A file removed by someone else is forgotten then.
  bool contains(std::string_view key);
  std::optional<StoredAudio> open(std::string_view key);

  // A temporary file to write the key's audio into; nothing for an invalid key or when the file
  // cannot be made.
  std::optional<Writing> begin(std::string_view key);
  // Flushes the file to disk and gives it its final name; then files go until the store is
  // within its cap again. False when the flush or the rename fails (the file is gone then).
  bool commit(Writing writing);

  std::uint64_t size_in_bytes() const;

 private:
  struct Entry {
    std::uint64_t size;
    std::list<std::string>::iterator place;  // in recent_
    std::chrono::steady_clock::time_point touched;
  };
  std::filesystem::path path_of(std::string_view key) const;
  void use(Entry& entry, std::string_view key);
  void forget(std::unordered_map<std::string, Entry>::iterator entry);
  void add(const std::string& key, std::uint64_t size);
  void shrink_to_cap();

  std::filesystem::path folder_;
  std::uint64_t cap_;
  bool ok_ = false;
  mutable std::mutex mutex_;
  std::list<std::string> recent_;  // most recently used first
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t total_ = 0;
};

}  // namespace service
