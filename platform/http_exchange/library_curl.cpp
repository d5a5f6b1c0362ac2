/*
 * Loads libcurl at run time with dlopen, looks up each function the requests use into a
 * CurlLibrary table, and runs curl_global_init once before handing the table out.
 * load_curl_library keeps the outcome behind call_once, so a failed load is tried only once and
 * every later caller gets the same pointer or nullptr. curl_library dereferences that outcome
 * unchecked, so it fits only code that already holds a handle made from the library.
 */
#include "platform/http_exchange/library_curl.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

namespace platform {
namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
  // dlsym gives a void*, cast here to the exact pointer type of the field it fills.
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

std::optional<CurlLibrary> open_library() {
  // The soname of libcurl 7 and 8: the ABI these declarations were compiled against.
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  CurlLibrary curl{};
  CURLcode (*global_init)(long) = nullptr;
  // The && chain stops at the first symbol dlsym cannot find, leaving complete false.
  const bool complete = resolve(handle, "curl_global_init", global_init) &&
                        resolve(handle, "curl_easy_init", curl.easy_init) &&
                        resolve(handle, "curl_easy_cleanup", curl.easy_cleanup) &&
                        resolve(handle, "curl_easy_setopt", curl.easy_setopt) &&
                        resolve(handle, "curl_easy_getinfo", curl.easy_getinfo) &&
                        resolve(handle, "curl_multi_init", curl.multi_init) &&
                        resolve(handle, "curl_multi_cleanup", curl.multi_cleanup) &&
                        resolve(handle, "curl_multi_add_handle", curl.multi_add_handle) &&
                        resolve(handle, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                        resolve(handle, "curl_multi_perform", curl.multi_perform) &&
                        resolve(handle, "curl_multi_poll", curl.multi_poll) &&
                        resolve(handle, "curl_multi_wakeup", curl.multi_wakeup) &&
                        resolve(handle, "curl_multi_info_read", curl.multi_info_read) &&
                        resolve(handle, "curl_slist_append", curl.slist_append) &&
                        resolve(handle, "curl_slist_free_all", curl.slist_free_all) &&
                        resolve(handle, "curl_share_init", curl.share_init) &&
                        resolve(handle, "curl_share_setopt", curl.share_setopt) &&
                        resolve(handle, "curl_share_cleanup", curl.share_cleanup);
  // global_init is reached only when every symbol was found; on either failure the handle is
  // closed, so no half-set-up library stays loaded.
  if (!complete || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    dlclose(handle);
    return std::nullopt;
  }
  return curl;
}

}  // namespace

const CurlLibrary* load_curl_library() {
  static std::once_flag once;
  static std::optional<CurlLibrary> library;
  // call_once makes concurrent first callers wait until open_library has finished.
  std::call_once(once, [] { library = open_library(); });
  return library ? &*library : nullptr;
}

// No null check: with libcurl missing this dereferences nullptr.
const CurlLibrary& curl_library() { return *load_curl_library(); }

}  // namespace platform
