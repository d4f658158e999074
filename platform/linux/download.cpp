/*
 * Fetches a URL into a file with libcurl, holding the calling thread until the transfer ends. An
 * older file under the name is removed first, so it cannot pass for the new download. Only a true
 * result means the file is complete; after false a part of it may remain.
 */
#include "platform/download.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>
#include <system_error>

namespace zelk::platform {
namespace {

bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  // Threads arriving together wait for the one initialisation, and its result is kept: after a
  // failure every later download fails too.
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* file) {
  // fwrite counts items, libcurl expects bytes; a smaller number than it handed over ends the
  // transfer with an error.
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

}  // namespace

bool download_to_file(const std::string& url, const Path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  if (!curl_ready()) return false;
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) {
    curl_easy_cleanup(curl);
    return false;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Without this a 404 would count as success and its error page would land in the file.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // The updater thread must not hang on a stalled server: give up below 1 byte/s for a minute.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_file);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
  // Certificates are checked against the system's store, libcurl's default.
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // fclose writes out the last buffered bytes, so a full disk may show only here.
  const bool closed = std::fclose(out) == 0;
  return result == CURLE_OK && closed;
}

}  // namespace zelk::platform
