/*
 * Creates libcurl handles and grows header lists through the loaded library; when libcurl cannot
 * load, the owners come back empty.
 */
#include "platform/http_exchange/handles_curl.h"

namespace platform {

CurlEasy make_curl_easy() {
  const CurlLibrary* curl = load_curl_library();
  return CurlEasy(curl != nullptr ? curl->easy_init() : nullptr);
}

CurlMulti make_curl_multi() {
  const CurlLibrary* curl = load_curl_library();
  return CurlMulti(curl != nullptr ? curl->multi_init() : nullptr);
}

bool CurlHeaderList::append(const char* line) {
  const CurlLibrary* curl = load_curl_library();
  if (curl == nullptr) return false;
  // The member is replaced only when a grown list comes back, so a failed append keeps the old
  // list.
  curl_slist* grown = curl->slist_append(list_, line);
  if (grown == nullptr) return false;
  list_ = grown;
  return true;
}

}  // namespace platform
