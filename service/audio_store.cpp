/*
 * Keeps synthesised MP3 files in one folder, named by a hash of the request, and deletes the least
 * recently used once their total size passes a cap. An index in memory holds each key's size, its
 * place in the most-recent-first list recent_ and when its file time was last refreshed, and it
 * changes only under mutex_. A writer fills the descriptor of a Writing from begin and passes it
 * to commit, which renames the file into place before indexing it.
 */
#include "service/audio_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "http_server/log.h"

namespace service {

using http_server::log_line;
using http_server::UniqueFd;

namespace {

// Changing how a voice is spoken must change this, or the store serves the old sound.
constexpr std::string_view FORMAT_VERSION = "tts-service audio 1";
// Every temporary name contains this mark, which is how the constructor tells leftovers from
// finished files.
constexpr std::string_view TEMPORARY_MARK = ".tmp";
// A use is written to the file's modification time (the order kept across restarts) at most this
// often, so that a popular file costs no system call per request.
constexpr std::chrono::seconds TOUCH_EVERY{60};

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

void add_field(EVP_MD_CTX* context, std::string_view field) {
  // Each field is preceded by its decimal length and a colon, e.g. "hi" is hashed as "2:hi", so
  // bytes cannot move across a field boundary unnoticed.
  const std::string length = std::to_string(field.size()) + ":";
  EVP_DigestUpdate(context, length.data(), length.size());
  EVP_DigestUpdate(context, field.data(), field.size());
}

}  // namespace

std::string audio_key(const SynthesisRequest& request) {
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // On any digest failure the key is empty, which is_audio_key rejects, so begin then gives
  // nothing.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  for (std::string_view field :
       {FORMAT_VERSION, std::string_view(request.text), request.voice->id}) {
    add_field(context.get(), field);
  }
  for (int number : {request.volume, request.speech_rate, request.pitch_rate}) {
    add_field(context.get(), std::to_string(number));
  }
  if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) return {};
  std::string key;
  // A SHA-256 digest is 32 bytes, written as two hex digits each: the 64 characters is_audio_key
  // expects.
  for (unsigned int i = 0; i < size; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    key.append(hex);
  }
  return key;
}

bool is_audio_key(std::string_view key) {
  return key.size() == 64 && key.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

AudioStore::Writing::~Writing() {
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

AudioStore::AudioStore(std::filesystem::path folder, std::uint64_t cap_bytes)
    : folder_(std::move(folder)), cap_(cap_bytes) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  ok_ = std::filesystem::is_directory(folder_, error);
  struct Found {
    std::string key;
    std::uint64_t size;
    std::filesystem::file_time_type modified;
  };
  std::vector<Found> found;
  std::size_t leftovers = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
    const std::string name = item.path().filename().string();
    if (name.find(TEMPORARY_MARK) != std::string::npos) {
      leftovers += std::filesystem::remove(item.path(), error) ? 1 : 0;
    } else if (name.ends_with(".mp3") && is_audio_key(name.substr(0, name.size() - 4)) &&
               item.is_regular_file(error)) {
      found.push_back(
          {name.substr(0, name.size() - 4), item.file_size(error), item.last_write_time(error)});
    }
  }
  if (leftovers > 0)
    log_line("audio store: removed " + std::to_string(leftovers) + " unfinished files");
  // Sorting oldest first and then pushing each key to the front of recent_ leaves the newest file
  // at the front, as if the files had been used in the order of their modification times.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.modified < b.modified; });
  const std::lock_guard lock(mutex_);
  for (const Found& f : found) add(f.key, f.size);
  shrink_to_cap();
}

std::filesystem::path AudioStore::path_of(std::string_view key) const {
  return folder_ / (std::string(key) + ".mp3");
}

void AudioStore::add(const std::string& key, std::uint64_t size) {
  // A key committed twice, as by two writers of the same request, replaces its old entry, so its
  // size is not counted twice.
  if (const auto old = entries_.find(key); old != entries_.end()) forget(old);
  recent_.push_front(key);
  entries_.emplace(key, Entry{size, recent_.begin(), std::chrono::steady_clock::now()});
  total_ += size;
}

void AudioStore::forget(std::unordered_map<std::string, Entry>::iterator entry) {
  total_ -= entry->second.size;
  recent_.erase(entry->second.place);
  entries_.erase(entry);
}

void AudioStore::use(Entry& entry, std::string_view key) {
  recent_.splice(recent_.begin(), recent_, entry.place);
  const auto now = std::chrono::steady_clock::now();
  if (now - entry.touched >= TOUCH_EVERY) {
    entry.touched = now;
    ::utimensat(AT_FDCWD, path_of(key).c_str(), nullptr, 0);
  }
}

void AudioStore::shrink_to_cap() {
  std::size_t removed = 0;
  std::uint64_t freed = 0;
  // Stops at one entry, so the file commit just added stays; e.g. a cap of 10 bytes with files of
  // 6 then 8 bytes removes the older 6-byte one and keeps the 8.
  while (total_ > cap_ && recent_.size() > 1) {
    const auto entry = entries_.find(recent_.back());
    std::error_code ignored;
    std::filesystem::remove(path_of(entry->first), ignored);
    freed += entry->second.size;
    forget(entry);
    ++removed;
  }
  if (removed > 0) {
    log_line("audio store over its cap of " + std::to_string(cap_) + " bytes: removed the " +
             std::to_string(removed) + " least recently used files (" + std::to_string(freed) +
             " bytes)");
  }
}

bool AudioStore::contains(std::string_view key) {
  const std::lock_guard lock(mutex_);
  const auto entry = entries_.find(std::string(key));
  if (entry == entries_.end()) return false;
  if (::access(path_of(key).c_str(), F_OK) != 0) {  // removed behind the store's back
    forget(entry);
    return false;
  }
  use(entry->second, key);
  return true;
}

std::optional<StoredAudio> AudioStore::open(std::string_view key) {
  if (!is_audio_key(key)) return std::nullopt;
  const std::lock_guard lock(mutex_);
  const auto entry = entries_.find(std::string(key));
  if (entry == entries_.end()) return std::nullopt;
  UniqueFd file(::open(path_of(key).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0) {
    // Only a missing file is forgotten; other failures to open leave the entry for a later try.
    if (errno == ENOENT) forget(entry);  // removed behind the store's back
    return std::nullopt;
  }
  use(entry->second, key);
  return StoredAudio{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

std::optional<AudioStore::Writing> AudioStore::begin(std::string_view key) {
  if (!is_audio_key(key)) return std::nullopt;
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path_of(key);
  // The process id and a counter shared by all threads make the name unique among writers of the
  // folder, and O_EXCL refuses an existing one; e.g. <key>.mp3.tmp4242-7.
  temporary +=
      std::string(TEMPORARY_MARK) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file) return std::nullopt;
  return Writing(std::string(key), std::move(temporary), std::move(file));
}

bool AudioStore::commit(Writing writing) {
  struct stat info {};
  // fsync before the rename puts the data on disk first, so after a crash the final name never
  // refers to a partial file.
  if (::fsync(writing.fd()) != 0 || ::fstat(writing.fd(), &info) != 0) return false;
  std::error_code error;
  std::filesystem::rename(writing.temporary_, path_of(writing.key_), error);
  if (error) return false;
  // Cleared so the Writing's destructor keeps the file now under its final name; on each earlier
  // return it still removes the temporary.
  writing.temporary_.clear();
  const std::lock_guard lock(mutex_);
  add(writing.key_, static_cast<std::uint64_t>(info.st_size));
  shrink_to_cap();
  return true;
}

std::uint64_t AudioStore::size_in_bytes() const {
  const std::lock_guard lock(mutex_);
  return total_;
}

}  // namespace service
